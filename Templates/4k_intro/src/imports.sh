# imports.sh PROGRAM HEADER SOURCE - for the compressed release: turns the library functions
# that PROGRAM (the release linked the ordinary way) imports into a table filled at start-up
# by dlsym, so that the program imports dlsym alone and carries the names as one string.
#   HEADER  forced into every source (cc -include): the system headers, the table's type
#           and one macro a function that sends its calls through the table
#   SOURCE  the table and the names, with ReleaseResolveImports that fills it
# The libraries stay linked (--no-as-needed) so that dlsym finds every name.
program=$1
header=$2
source=$3
names=$(nm -D --undefined-only "$program" | awk '{ sub(/@.*/, "", $2); if ($2 != "dlsym") print $2 }')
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
  echo "void *dlsym(void *AHandle, const char *AName);"
  echo "TReleaseImports ReleaseImports;"
  printf 'static const char Names[] = "'
  for name in $names; do printf '%s\\0' "$name"; done
  echo '";'
  echo "/* Fills the table, one name after the other, from every library the program links. */"
  echo "void ReleaseResolveImports(void)"
  echo "{"
  echo "    void **slot = (void **)&ReleaseImports;"
  echo "    for (const char *name = Names; *name; ++slot) {"
  echo "        *slot = dlsym(0, name);"
  echo "        while (*name++)"
  echo "            ;"
  echo "    }"
  echo "}"
} > "$source"
echo "imports.sh: $(echo $names | wc -w) functions through the table"
