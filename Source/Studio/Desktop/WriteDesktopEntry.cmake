# Writes the desktop entry for a studio program at PROGRAM with its icon at ICON.
# cmake -DTEMPLATE=... -DOUTPUT=... -DPROGRAM=... -DICON=... -P WriteDesktopEntry.cmake

# The program goes into Exec as one quoted argument: inside the quotes ", `, $ and \ take
# a backslash, and every backslash of the value is doubled once more by the file format.
set(quoted "${PROGRAM}")
string(REPLACE "\\" "\\\\" quoted "${quoted}")
foreach(special "\"" "`" "$")
  string(REPLACE "${special}" "\\${special}" quoted "${quoted}")
endforeach()
string(REPLACE "\\" "\\\\" quoted "${quoted}")
string(REPLACE "%" "%%" quoted "${quoted}")
set(EXEC "\"${quoted}\"")
set(TRY_EXEC "${PROGRAM}")
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
