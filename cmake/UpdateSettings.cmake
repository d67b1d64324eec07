# The software-update settings a build carries, as the bundle keys "QuillfernUpdateFeedURL" and
# "QuillfernUpdatePublicKey" (written to UpdateBundleKeys.h in QUILLFERN_GENERATED_DIR).
#
# A packager sets both to turn update checks on:
#   -DQUILLFERN_UPDATE_FEED_URL=https://…/feed.json -DQUILLFERN_UPDATE_PUBLIC_KEY=<Base64 of the raw Ed25519 key>
# Without a key (the default) the program cannot check for updates, as a distribution that updates
# through its package manager wants it.

# The product's web site: the one place its address is set. A placeholder until it has one.
set(QUILLFERN_WEBSITE_URL "https://quillfern.example/")

set(QUILLFERN_UPDATE_FEED_URL "${QUILLFERN_WEBSITE_URL}updates/feed.json" CACHE STRING
  "QuillfernUpdateFeedURL: the https address of the signed update feed; its signature is at the same address plus .sig")
set(QUILLFERN_UPDATE_PUBLIC_KEY "" CACHE STRING
  "QuillfernUpdatePublicKey: the Base64 of the raw 32-byte Ed25519 public key that signs the feed; empty: no update checks")

# https to a named host, a path to a file, nothing after it: ".sig" added must name the file beside it.
set(url_path_char "[A-Za-z0-9._~%!$&'()*+,;=:@/-]")
set(url_last_char "[A-Za-z0-9._~%!$&'()*+,;=:@-]")
if(NOT QUILLFERN_WEBSITE_URL MATCHES "^https://[A-Za-z0-9.-]+(:[0-9]+)?/")
  message(FATAL_ERROR "QUILLFERN_WEBSITE_URL must be an https address ending in /: '${QUILLFERN_WEBSITE_URL}'")
endif()
if(NOT QUILLFERN_UPDATE_FEED_URL MATCHES "^https://[A-Za-z0-9.-]+(:[0-9]+)?/${url_path_char}*${url_last_char}$")
  message(FATAL_ERROR "QUILLFERN_UPDATE_FEED_URL must be the https address of a file, without query or fragment: "
                      "'${QUILLFERN_UPDATE_FEED_URL}'")
endif()
if(NOT QUILLFERN_UPDATE_PUBLIC_KEY STREQUAL "")
  # 32 bytes are 44 characters of padded Base64: 42 free ones, one whose last four bits are zero, "=".
  string(LENGTH "${QUILLFERN_UPDATE_PUBLIC_KEY}" key_length)
  if(NOT key_length EQUAL 44 OR NOT QUILLFERN_UPDATE_PUBLIC_KEY MATCHES "^[A-Za-z0-9+/]+[AEIMQUYcgkosw048]=$")
    message(FATAL_ERROR "QUILLFERN_UPDATE_PUBLIC_KEY must be the Base64 of a raw 32-byte Ed25519 public key "
                        "(44 characters ending in =): '${QUILLFERN_UPDATE_PUBLIC_KEY}'")
  endif()
endif()

set(QUILLFERN_GENERATED_DIR "${PROJECT_BINARY_DIR}/generated")
configure_file("${CMAKE_CURRENT_LIST_DIR}/UpdateBundleKeys.h.in" "${QUILLFERN_GENERATED_DIR}/platform/UpdateBundleKeys.h" @ONLY)
