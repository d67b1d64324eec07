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
# The line is swapped as literal text: a regex replacement would read the backslashes of the
# escaping as its own and take them out again.
string(REGEX MATCH "\nExec=[^\n]*" template_exec "${entry}")
if(NOT template_exec)
  message(FATAL_ERROR "${QF_ENTRY_TEMPLATE} has no Exec line")
endif()
string(REPLACE "${template_exec}" "\nExec=\"${quoted}\"" entry "${entry}")
file(WRITE "${QF_ENTRY_STAGED}" "${entry}")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications" TYPE FILE FILES "${QF_ENTRY_STAGED}")
