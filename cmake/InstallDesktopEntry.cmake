# Run by `cmake --install`: writes the application menu's entry with the program's absolute path
# under the prefix of this install, quoted as a desktop entry's Exec value must be, and installs it.
# QF_ENTRY_TEMPLATE names the entry as written in the sources; QF_ENTRY_STAGED where it is written.
set(program "${CMAKE_INSTALL_PREFIX}/bin/quillfern")
# Inside double quotes, ", `, $ and \ take a backslash; then every backslash is doubled, as the
# entry's string escapes come first; and % is written %%.
string(REPLACE "\\" "\\\\" quoted "${program}")
string(REPLACE "\"" "\\\"" quoted "${quoted}")
string(REPLACE "`" "\\`" quoted "${quoted}")
string(REPLACE "$" "\\$" quoted "${quoted}")
string(REPLACE "\\" "\\\\" quoted "${quoted}")
string(REPLACE "%" "%%" quoted "${quoted}")
file(READ "${QF_ENTRY_TEMPLATE}" entry)
string(REGEX REPLACE "\nExec=[^\n]*" "\nExec=\"${quoted}\"" entry "${entry}")
file(WRITE "${QF_ENTRY_STAGED}" "${entry}")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications" TYPE FILE FILES "${QF_ENTRY_STAGED}")
