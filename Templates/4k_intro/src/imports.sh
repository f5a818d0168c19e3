# imports.sh PROGRAM HEADER SOURCE - for the compressed release: turns the library functions
# that PROGRAM (the release linked the ordinary way) imports into a table that the release
# fills at start-up, so that the program imports no symbol at all and carries each name as
# its 4-byte hash.
#   HEADER  forced into every source (cc -include): the system headers, the table's type
#           and one macro a function that sends its calls through the table
#   SOURCE  the table and the hashes, with ReleaseResolveImports that fills the table by
#           hashing the names of the loaded libraries' symbols
# The libraries stay linked (--no-as-needed), so that the dynamic loader loads them.
#
# The hash of a name is h = h * 33 + byte in 32 bits, from a start value (5381 gives the
# GNU hash). The resolver takes the first symbol with a wanted hash, so no other symbol
# name of the libraries that PROGRAM loads (ldd's list; the resolver passes over the
# kernel's vDSO) may share a wanted name's hash: the first start value from 5381 up that
# gives none is chosen.
program=$1
header=$2
source=$3
names=$(nm -D --undefined-only "$program" | awk '{ sub(/@.*/, "", $2); print $2 }')
[ -n "$names" ] || { echo "imports.sh: $program imports nothing"; exit 1; }
libraries=$(ldd "$program" | awk '$2 == "=>" && $3 ~ /^\// { print $3 } $1 ~ /^\// { print $1 }')
[ -n "$libraries" ] || { echo "imports.sh: ldd lists no library that $program loads"; exit 1; }
# One line per name: "want NAME" for the imports, "have NAME" for every library symbol.
# Prints the start value, then "NAME HASH" per import in the order of the table.
hashes=$({
  for name in $names; do echo "want $name"; done
  nm -D --defined-only $libraries | awk 'NF == 3 { sub(/@.*/, "", $3); print "have " $3 }'
} | awk '
  BEGIN { for (i = 1; i < 256; ++i) code[sprintf("%c", i)] = i }
  function hash(s, start,   h, i) {
    h = start
    for (i = 1; i <= length(s); ++i) h = (h * 33 + code[substr(s, i, 1)]) % 4294967296
    # As all its digits: mawk turns a number of 2^31 or more into an array key through
    # CONVFMT (6 digits), which would make unequal hashes look equal.
    return sprintf("%.0f", h)
  }
  $1 == "want" { wanted[++count] = $2; isWanted[$2] = 1 }
  $1 == "have" && $2 != "" && !($2 in isWanted) { other[$2] = 1 }
  END {
    for (start = 5381; start < 5381 + 1000; ++start) {
      split("", owner)
      clash = 0
      for (i = 1; i <= count && !clash; ++i) {
        h = hash(wanted[i], start)
        if (h in owner) clash = 1
        owner[h] = wanted[i]
      }
      for (name in other) {
        if (clash) break
        if (hash(name, start) in owner) clash = 1
      }
      if (!clash) {
        print start
        for (i = 1; i <= count; ++i) printf "%s %.0f\n", wanted[i], hash(wanted[i], start)
        exit 0
      }
    }
    exit 1
  }') || { echo "imports.sh: no start value from 5381 on gives the imported names hashes of their own"; exit 1; }
start=$(echo "$hashes" | head -1)
{
  echo "/* Made by src/imports.sh from $program; rebuilt with every release. */"
  echo "#ifndef RELEASE_IMPORTS_H"
  echo "#define RELEASE_IMPORTS_H"
  echo "#include \"release_system_headers.h\""
  echo "typedef struct TReleaseImports {"
  for name in $names; do echo "    __typeof__(&$name) $name;"; done
  echo "} TReleaseImports;"
  echo "extern TReleaseImports ReleaseImports;"
  for name in $names; do echo "#define $name (ReleaseImports.$name)"; done
  echo "#endif"
} > "$header"
{
  echo "/* Made by src/imports.sh from $program; rebuilt with every release. */"
  echo "#include \"$header\""
  echo "#include <link.h>"
  echo "TReleaseImports ReleaseImports;"
  echo "#define RELEASE_HASH_START $start"
  echo "/* The hashes of the functions' names, in the order of the table. */"
  echo "static const uint32_t Hashes[] = {"
  echo "$hashes" | tail -n +2 | while read -r name hash; do printf '    %su, /* %s */\n' "$hash" "$name"; done
  echo "};"
  cat "$(dirname "$0")/imports_resolver.c"
} > "$source"
echo "imports.sh: $(echo $names | wc -w) functions through the table (hashes from $start)"
