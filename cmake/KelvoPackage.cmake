# The Debian package: `cpack -G DEB` in the build folder, or the `package` target.
#
# The top-level CMakeLists.txt includes this file to configure CPack. CPack runs it again
# (CPACK_PRE_BUILD_SCRIPTS) between staging the install and packing it, to finish the
# staged tree the way Debian wants it: the man page and the changelog compressed with
# gzip -9n, the program without its .comment section. Done there rather than in install()
# so that `cmake --install` keeps the plain man page that man reads from any prefix.
# KelvoPackageSize.cmake runs after the packing and mends Installed-Size.

if(DEFINED CPACK_TEMPORARY_INSTALL_DIRECTORY)
  if(NOT CPACK_GENERATOR STREQUAL "DEB")
    return()
  endif()
  set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
  set(docdir "${root}/share/doc/${CPACK_PACKAGE_NAME}")
  set(version "${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")

  # A version bump without a changelog entry would ship a changelog that lies.
  file(STRINGS "${CPACK_KELVO_CHANGELOG}" top LIMIT_COUNT 1)
  if(NOT top MATCHES "^${CPACK_PACKAGE_NAME} \\(([^)]+)\\) ")
    message(FATAL_ERROR "${CPACK_KELVO_CHANGELOG}: no entry at the top")
  endif()
  if(NOT CMAKE_MATCH_1 STREQUAL version)
    message(FATAL_ERROR "${CPACK_KELVO_CHANGELOG}: the top entry is ${CMAKE_MATCH_1}, "
                        "the package ${version}: add an entry")
  endif()

  find_program(gzip gzip REQUIRED)
  function(kelvo_gzip from to)
    execute_process(COMMAND "${gzip}" -9nc "${from}" OUTPUT_FILE "${to}"
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "gzip ${from}: ${status}")
    endif()
    file(CHMOD "${to}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endfunction()

  # As dh_strip does: the compiler's version notes go (CPack's strip keeps them). Done
  # before CPack splits off the debug information, so both halves lose them alike.
  find_program(objcopy objcopy REQUIRED)
  execute_process(COMMAND "${objcopy}" --remove-section=.comment "${root}/bin/${CPACK_PACKAGE_NAME}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "objcopy --remove-section=.comment: ${status}")
  endif()

  file(GLOB pages "${root}/share/man/man*/*.[1-9]")
  foreach(page IN LISTS pages)
    kelvo_gzip("${page}" "${page}.gz")
    file(REMOVE "${page}")
  endforeach()
  file(MAKE_DIRECTORY "${docdir}")
  kelvo_gzip("${CPACK_KELVO_CHANGELOG}" "${docdir}/changelog.Debian.gz")
  return()
endif()

set(CPACK_PACKAGE_NAME kelvo-3d-saver)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kelvo developers")
set(CPACK_PACKAGE_CONTACT "Kelvo developers <kelvo@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "3D screen saver: a moonlit sea at night")
set(CPACK_PACKAGE_DESCRIPTION [[
Kelvo 3D Saver draws an animated ocean under a night sky with stars, thin
clouds and the moon with its glow and lens flares. A navigation buoy rides the
swell with its lamp glowing, and its bell rings over the sound of the sea.
Bright things bloom in a soft glow, several cameras take turns with
cross-fades, and a clock shows the time.

It runs as an XScreenSaver hack (the package puts it and its settings file
where XScreenSaver looks for them) or on its own, full screen or in a test
window. Its settings dialog keeps the clock, frame counter, volumes, video
mode and gamma per user. Every scene file, model, texture and sound comes from
one archive built into the program.
]])

set(CPACK_GENERATOR DEB)
# Only the saver's own files: developer tools install into the same tree.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};saver;/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_FILE}")
set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/KelvoPackageSize.cmake")
set(CPACK_KELVO_CHANGELOG "${CMAKE_SOURCE_DIR}/dist/changelog.Debian")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# SDL opens libGL itself for its GLX contexts, where dpkg-shlibdeps cannot see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS libgl1)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS xscreensaver)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Stripped in the package, its debug information in kelvo-3d-saver-dbgsym (a .ddeb under
# /usr/lib/debug/.build-id), where the crash report looks for symbols, lines and variables.
# CPACK_STRIP_FILES stays off: stripping at install would leave nothing to split off.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)

include(CPack)

# For the package tests: the file names CPack gives the package and its debug symbols.
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE KELVO_DEB_ARCH
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
set(KELVO_DEB_VERSION "${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
set(KELVO_DEB_FILE "${CPACK_PACKAGE_NAME}_${KELVO_DEB_VERSION}_${KELVO_DEB_ARCH}.deb")
set(KELVO_DDEB_FILE "${CPACK_PACKAGE_NAME}-dbgsym_${KELVO_DEB_VERSION}_${KELVO_DEB_ARCH}.ddeb")
