# Lists every translatable text of a source folder in a .ts file, as lupdate finds it: the list the
# catalog test checks, so a text added anywhere in the folder is checked without naming it anywhere.
#   cmake -DLUPDATE=<lupdate> -DSOURCES=<folder> -DOUTPUT=<file.ts> -P SourceTexts.cmake
file(REMOVE "${OUTPUT}")
execute_process(
  COMMAND "${LUPDATE}" -silent -locations none -no-obsolete "${SOURCES}" -ts "${OUTPUT}"
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors)
if(NOT result EQUAL 0 OR NOT EXISTS "${OUTPUT}")
  message(FATAL_ERROR "lupdate could not list the texts of ${SOURCES} (${result}):\n${output}${errors}")
endif()
# lupdate's C++ reader stumbles over std::hash specializations, which hold no texts; anything else it
# says may mean a text it could not read, so it is shown.
string(REGEX REPLACE "[^\n]*Ignoring definition of undeclared qualified class\n?" "" errors "${errors}")
if(errors)
  message(NOTICE "${errors}")
endif()
