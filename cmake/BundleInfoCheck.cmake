# Refuses bundle settings the program could not use. Included by BundleInfo.cmake; also runs as a
# script, which the tests use:
#   cmake -DWEBSITE=<url> -DSUPPORT_EMAIL=<address> -DBUILD_NUMBER=<number> -P BundleInfoCheck.cmake
function(quillfern_check_bundle_info website support_email build_number)
  # The links open in a browser: https to a named host, the root of the site.
  if(NOT website STREQUAL "" AND NOT website MATCHES "^https://[A-Za-z0-9.-]+(:[0-9]+)?/$")
    message(FATAL_ERROR "QUILLFERN_WEBSITE_URL must be an https address ending in /: '${website}'")
  endif()
  # One mailbox at one host, in characters that stand in a mailto: link and in C++ quotes as they are.
  if(NOT support_email STREQUAL "" AND NOT support_email MATCHES "^[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)*$")
    message(FATAL_ERROR "QUILLFERN_SUPPORT_EMAIL must be a mail address such as support@example.org: '${support_email}'")
  endif()
  # Fits an unsigned 64-bit number, which update feeds are compared with.
  if(NOT build_number MATCHES "^[1-9][0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?$")
    message(FATAL_ERROR "QUILLFERN_BUILD_NUMBER must be a whole number from 1, at most 18 digits: '${build_number}'")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  quillfern_check_bundle_info("${WEBSITE}" "${SUPPORT_EMAIL}" "${BUILD_NUMBER}")
endif()
