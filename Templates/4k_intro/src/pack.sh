# pack.sh INPUT OUTPUT [TRIES] - packs INPUT with lzma into OUTPUT (the .lzma format that
# "xz -dc" reads). Tries up to TRIES settings of the coder (literal context bits, position
# bits, longest match looked for; 75 in all), the usual best for x86 code first, and keeps
# the smallest result. CRINKLER_ORDERTRIES of the configuration gives TRIES. Literal
# position bits stay 0: other values never won on this program. A dictionary of 64 KiB
# holds the whole program and makes each try quick.
input=$1
output=$2
tries=${3:-1}
case $tries in '' | *[!0-9]*) tries=1 ;; esac
[ "$tries" -ge 1 ] || tries=1
n=0
best=
for nice in 273 128 64 32 16; do
  for pb in 0 1 2; do
    for lc in 1 0 2 3 4; do
      [ "$n" -ge "$tries" ] && break 3
      n=$((n + 1))
      settings=preset=9e,dict=64KiB,depth=1000,lc=$lc,lp=0,pb=$pb,nice=$nice
      xz --format=lzma --lzma1=$settings -c "$input" > "$output.try" || exit 1
      size=$(wc -c < "$output.try")
      if [ -z "$best" ] || [ "$size" -lt "$best" ]; then
        best=$size
        chosen=$settings
        mv "$output.try" "$output"
      fi
    done
  done
done
rm -f "$output.try"
echo "lzma: $best bytes with $chosen, the smallest of $n settings tried"
