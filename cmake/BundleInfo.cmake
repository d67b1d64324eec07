# What the program knows about itself, as the bundle keys BundleInfo hands out, and the web and mail
# links of its Help menu and About window. Written to platform/BundleValues.h in
# QUILLFERN_GENERATED_DIR. The version people see is the project's VERSION.
#
# A packager may set:
#   -DQUILLFERN_WEBSITE_URL=https://…/        the product's web site; its support.html and privacy.html
#   -DQUILLFERN_SUPPORT_EMAIL=name@host        where "Contact Support…" writes to
# Left empty (the default), the links that would go there open the help pages the program carries.
#   -DQUILLFERN_BUILD_NUMBER=<whole number>    CFBundleVersion, which update feeds are compared with
include("${CMAKE_CURRENT_LIST_DIR}/BundleInfoCheck.cmake")

set(QUILLFERN_WEBSITE_URL "" CACHE STRING
  "The product's web site: an https address ending in /, with support.html and privacy.html at its root; empty: none")
set(QUILLFERN_SUPPORT_EMAIL "" CACHE STRING
  "The support mailbox that the Help menu's Contact Support… writes to; empty: none")
set(QUILLFERN_BUILD_NUMBER "1" CACHE STRING "CFBundleVersion: the build number, a whole number from 1")
set(QUILLFERN_COPYRIGHT "Copyright © 2025 Verrowdale")

quillfern_check_bundle_info("${QUILLFERN_WEBSITE_URL}" "${QUILLFERN_SUPPORT_EMAIL}" "${QUILLFERN_BUILD_NUMBER}")

set(QUILLFERN_GENERATED_DIR "${PROJECT_BINARY_DIR}/generated")
configure_file("${CMAKE_CURRENT_LIST_DIR}/BundleValues.h.in" "${QUILLFERN_GENERATED_DIR}/platform/BundleValues.h" @ONLY)
