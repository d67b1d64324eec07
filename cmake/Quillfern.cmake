# One static library per source folder; every .cpp in the folder belongs to it, except the files
# that smaller libraries of the same folder claim (EXCLUDE).
#   qf_add_library(<name> <dir> [EXCLUDE <files>...] [LINKS <libraries>...])
function(qf_add_library name dir)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "EXCLUDE;LINKS")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
  foreach(excluded ${arg_EXCLUDE})
    list(REMOVE_ITEM sources "${dir}/${excluded}")
  endforeach()
  qf_add_library_files(${name} SOURCES ${sources} LINKS ${arg_LINKS})
endfunction()

# A library of the named files (relative to the current source folder, or absolute).
#   qf_add_library_files(<name> SOURCES <files>... [LINKS <libraries>...])
function(qf_add_library_files name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LINKS")
  set(sources ${arg_SOURCES})
  if(NOT sources)
    # A folder whose first files have not landed yet still yields a library.
    set(sources "${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp")
    file(WRITE "${sources}" "// No sources in this folder yet.\n")
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${arg_LINKS})
endfunction()
# Tests of one subsystem. tests/<sub>/*.cpp form <sub>_tests; tests/<sub>/sanitize/*.cpp form
# <sub>_sanitize_tests (label "sanitize": also run under ASan+UBSan); tests/<sub>/thread/*.cpp form
# <sub>_thread_tests (labels "sanitize" and "thread": also run under ASan+UBSan and TSan).
# A sanitizer build folder builds only the groups labelled for it.
function(qf_add_test_group exe prefix labels links)
  set(sources ${ARGN})
  if(NOT sources)
    return()
  endif()
  add_executable(${exe} ${sources})
  target_link_libraries(${exe} PRIVATE ${links} qf_testsupport qf_testmain)
  if(labels)
    qf_add_labelled_test_program(${exe})
  endif()
  set(properties ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if(labels)
    # One label naming every sanitizer (e.g. "sanitize-thread"): test discovery flattens a list
    # of labels into stray properties, and `ctest -L` matches labels by regular expression.
    string(REPLACE ";" "-" joined_labels "${labels}")
    list(APPEND properties LABELS "${joined_labels}")
  endif()
  include(GoogleTest)
  gtest_discover_tests(${exe}
    TEST_PREFIX "${prefix}."
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${properties})
endfunction()

# qf_add_tests(<sub> [<libraries>...]): the test groups link the named libraries and the shared support.
function(qf_add_tests sub)
  set(links "${ARGN}")
  set(dir "${CMAKE_CURRENT_SOURCE_DIR}/${sub}")
  file(GLOB plain CONFIGURE_DEPENDS "${dir}/*.cpp")
  file(GLOB sanitize CONFIGURE_DEPENDS "${dir}/sanitize/*.cpp")
  file(GLOB thread CONFIGURE_DEPENDS "${dir}/thread/*.cpp")
  if(QUILLFERN_SANITIZE MATCHES "thread")
    qf_add_test_group(${sub}_thread_tests ${sub} "sanitize;thread" "${links}" ${thread})
  elseif(QUILLFERN_SANITIZE)
    qf_add_test_group(${sub}_sanitize_tests ${sub} "sanitize" "${links}" ${sanitize})
    qf_add_test_group(${sub}_thread_tests ${sub} "sanitize;thread" "${links}" ${thread})
  else()
    qf_add_test_group(${sub}_tests ${sub} "" "${links}" ${plain})
    qf_add_test_group(${sub}_sanitize_tests ${sub} "sanitize" "${links}" ${sanitize})
    qf_add_test_group(${sub}_thread_tests ${sub} "sanitize;thread" "${links}" ${thread})
  endif()
endfunction()

# A sanitizer build folder builds the target qf_labelled_tests: the programs its labelled tests run
# and what they link, and nothing else (the windows and the shell when no labelled test needs them).
function(qf_add_labelled_test_program program)
  set_property(GLOBAL APPEND PROPERTY QF_LABELLED_TEST_PROGRAMS ${program})
endfunction()
