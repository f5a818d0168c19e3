# pack_release.sh TRIMMED OUTPUT PACKER TRIES INTROPACK [MAP] - packs the trimmed release
# program into the runnable OUTPUT.
#   PACKER "IntroPack"  context mixing (INTROPACK, trying up to TRIES model sets); the file
#                       unpacks itself in memory and runs; writes OUTPUT.report.html, where
#                       the packed bytes go (per symbol of MAP, a linker map of the program)
#          "lzma"       lzma (src/pack.sh, up to TRIES of its 75 settings) behind the
#                       self-extracting shell header src/release_header.sh
#          "smallest"   both, keeping the smaller file (also when PACKER is empty)
trimmed=$1
output=$2
packer=${3:-smallest}
tries=$4
intropack=$5
map=$6
case $tries in '' | *[!0-9]*) tries=1 ;; esac
dir=$(dirname "$0")

pack_intropack() {
  if [ -n "$map" ] && [ -f "$map" ]; then
    "$intropack" release "$trimmed" "$1" --tries "$tries" --report --map "$map"
  else
    "$intropack" release "$trimmed" "$1" --tries "$tries" --report
  fi
}

pack_lzma() {
  sh "$dir/pack.sh" "$trimmed" "$1.lzma" "$tries" || return 1
  cat "$dir/release_header.sh" "$1.lzma" > "$1" || return 1
  rm -f "$1.lzma"
  chmod +x "$1"
}

said_intropack="Crinkler is Windows-only: $output is the program packed with IntroPack (context mixing), unpacked in memory by its own ELF header."
said_lzma="Crinkler is Windows-only: $output is the program packed with lzma behind a self-extracting shell header."

case $packer in
  IntroPack)
    pack_intropack "$output.new" || exit 1
    mv "$output.new.report.html" "$output.report.html"
    echo "$said_intropack" ;;
  lzma)
    pack_lzma "$output.new" || exit 1
    rm -f "$output.report.html"
    echo "$said_lzma" ;;
  smallest)
    # An IntroPack failure falls back to lzma; when lzma's file is kept, the report (of
    # IntroPack's packing) says so at its top.
    if pack_intropack "$output.intropack"; then
      mv "$output.intropack.report.html" "$output.report.html"
    else
      rm -f "$output.intropack" "$output.intropack.report.html"
      echo "IntroPack failed (see above): packing with lzma alone."
    fi
    pack_lzma "$output.lzmapacked" || exit 1
    b=$(wc -c < "$output.lzmapacked")
    if [ -f "$output.intropack" ]; then
      a=$(wc -c < "$output.intropack")
    else
      a=
    fi
    if [ -n "$a" ] && [ "$a" -le "$b" ]; then
      mv "$output.intropack" "$output.new"
      rm -f "$output.lzmapacked"
      echo "IntroPack $a bytes, lzma $b bytes: IntroPack kept."
      echo "$said_intropack"
    else
      mv "$output.lzmapacked" "$output.new"
      rm -f "$output.intropack"
      if [ -n "$a" ]; then
        echo "IntroPack $a bytes, lzma $b bytes: lzma kept (the size report shows IntroPack's file of $a bytes, not the release)."
        note="<p class=\"kept\"><b>This report describes IntroPack's packing ($a bytes). The release $(basename "$output") is lzma's smaller file ($b bytes).</b></p>"
        sed -i "s|</h1>|</h1>\n$note|" "$output.report.html"
      else
        rm -f "$output.report.html"
      fi
      echo "$said_lzma"
    fi ;;
  *)
    echo "RELEASE_PACKER must be IntroPack, lzma or smallest, not \"$packer\"" >&2
    exit 1 ;;
esac
mv "$output.new" "$output"
