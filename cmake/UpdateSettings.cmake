# The software-update settings a build carries, as the bundle keys "QuillfernUpdateFeedURL" and
# "QuillfernUpdatePublicKey" (written to platform/UpdateBundleKeys.h in QUILLFERN_GENERATED_DIR).
#
# A packager sets both to turn update checks on:
#   -DQUILLFERN_UPDATE_FEED_URL=https://…/feed.json -DQUILLFERN_UPDATE_PUBLIC_KEY=<Base64 of the raw Ed25519 key>
# Without a key (the default) the program cannot check for updates, as a distribution that updates
# through its package manager wants it.
include("${CMAKE_CURRENT_LIST_DIR}/UpdateSettingsCheck.cmake")

# The product's web site (QUILLFERN_WEBSITE_URL) comes from BundleInfo.cmake, included before this.
if(QUILLFERN_WEBSITE_URL STREQUAL "")
  set(default_feed_url "")
else()
  set(default_feed_url "${QUILLFERN_WEBSITE_URL}updates/feed.json")
endif()
set(QUILLFERN_UPDATE_FEED_URL "${default_feed_url}" CACHE STRING
  "QuillfernUpdateFeedURL: the https address of the signed update feed; its signature is at the same address plus .sig; empty: none")
set(QUILLFERN_UPDATE_PUBLIC_KEY "" CACHE STRING
  "QuillfernUpdatePublicKey: the Base64 of the raw 32-byte Ed25519 public key that signs the feed; empty: no update checks")

quillfern_check_update_settings("${QUILLFERN_UPDATE_FEED_URL}" "${QUILLFERN_UPDATE_PUBLIC_KEY}")

configure_file("${CMAKE_CURRENT_LIST_DIR}/UpdateBundleKeys.h.in" "${QUILLFERN_GENERATED_DIR}/platform/UpdateBundleKeys.h"
  @ONLY)
