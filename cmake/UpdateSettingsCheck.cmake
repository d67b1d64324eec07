# Refuses update settings a build could not use. Included by UpdateSettings.cmake; also runs as a
# script, which the tests use:
#   cmake -DFEED_URL=<url> -DPUBLIC_KEY=<base64> -P UpdateSettingsCheck.cmake
# (The web site the default feed URL starts from is checked with the other bundle settings.)
function(quillfern_check_update_settings feed_url public_key)
  # https to a named host and a path to a file, nothing after it: ".sig" added must name the file
  # beside it. Only characters a URL holds as they are, so the value also stands in C++ quotes.
  set(path_char "[A-Za-z0-9._~%!$&'()*+,;=:@/-]")
  set(last_char "[A-Za-z0-9._~%!$&'()*+,;=:@-]")
  # No feed is allowed only where there is no key either: a key says checks are wanted.
  if(feed_url STREQUAL "" AND public_key STREQUAL "")
    return()
  endif()
  if(NOT feed_url MATCHES "^https://[A-Za-z0-9.-]+(:[0-9]+)?/${path_char}*${last_char}$")
    message(FATAL_ERROR "QUILLFERN_UPDATE_FEED_URL must be the https address of a file, without query or "
                        "fragment: '${feed_url}'")
  endif()
  if(NOT public_key STREQUAL "")
    # 32 bytes are 44 characters of padded Base64: 42 free ones, one whose last four bits are zero, "=".
    string(LENGTH "${public_key}" key_length)
    if(NOT key_length EQUAL 44 OR NOT public_key MATCHES "^[A-Za-z0-9+/]+[AEIMQUYcgkosw048]=$")
      message(FATAL_ERROR "QUILLFERN_UPDATE_PUBLIC_KEY must be the Base64 of a raw 32-byte Ed25519 public key "
                          "(44 characters ending in =): '${public_key}'")
    endif()
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  quillfern_check_update_settings("${FEED_URL}" "${PUBLIC_KEY}")
endif()
