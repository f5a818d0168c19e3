# imports.sh PROGRAM HEADER SOURCE - for the compressed release: turns the library functions
# that PROGRAM (the release linked the ordinary way) imports into a table that the release
# fills at start-up, so that the program imports no symbol at all and carries each name as
# its 4-byte GNU hash.
#   HEADER  forced into every source (cc -include): the system headers, the table's type
#           and one macro a function that sends its calls through the table
#   SOURCE  the table and the hashes, with ReleaseResolveImports that fills the table by
#           hashing the names of the loaded libraries' symbols
# The libraries stay linked (--no-as-needed), so that the dynamic loader loads them.
program=$1
header=$2
source=$3
names=$(nm -D --undefined-only "$program" | awk '{ sub(/@.*/, "", $2); print $2 }')
[ -n "$names" ] || { echo "imports.sh: $program imports nothing"; exit 1; }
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
  echo "/* The GNU hashes of the functions' names, in the order of the table. */"
  echo "static const uint32_t Hashes[] = {"
  # The GNU hash of a name: h = h * 33 + byte, from 5381, in 32 bits.
  for name in $names; do echo "$name"; done | awk '
    BEGIN { for (i = 1; i < 256; ++i) code[sprintf("%c", i)] = i }
    { h = 5381; for (i = 1; i <= length($0); ++i) h = (h * 33 + code[substr($0, i, 1)]) % 4294967296
      printf "    %.0fu, /* %s */\n", h, $0 }'
  echo "};"
  cat "$(dirname "$0")/imports_resolver.c"
} > "$source"
echo "imports.sh: $(echo $names | wc -w) functions through the table"
