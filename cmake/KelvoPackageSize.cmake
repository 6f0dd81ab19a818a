# Run by CPack after it made the packages (CPACK_POST_BUILD_SCRIPTS): CPack 3.25 writes
# about twice the real size into Installed-Size, so the field is computed again from what
# the package installs, the way dpkg-gencontrol counts it (each file and link rounded up
# to a KiB, one KiB for each folder), and the package is built again with only that line
# of its control file changed.

find_program(dpkg_deb dpkg-deb REQUIRED)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(tree "${package}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND "${dpkg_deb}" --raw-extract "${package}" "${tree}"
                  RESULT_VARIABLE status ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb --raw-extract ${package}: ${error}")
  endif()

  set(size 1)  # the package's root folder
  file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${tree}" "${tree}/*")
  foreach(entry IN LISTS entries)
    if(entry MATCHES "^DEBIAN(/|$)")
      continue()
    endif()
    set(path "${tree}/${entry}")
    if(IS_SYMLINK "${path}")
      file(READ_SYMLINK "${path}" target)
      string(LENGTH "${target}" bytes)
    elseif(IS_DIRECTORY "${path}")
      math(EXPR size "${size} + 1")
      continue()
    else()
      file(SIZE "${path}" bytes)
    endif()
    math(EXPR size "${size} + (${bytes} + 1023) / 1024")
  endforeach()

  file(READ "${tree}/DEBIAN/control" control)
  string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${size}\n" control "${control}")
  file(WRITE "${tree}/DEBIAN/control" "${control}")
  execute_process(COMMAND "${dpkg_deb}" --root-owner-group -Zxz --build "${tree}" "${package}"
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb --build ${package}: ${error}")
  endif()
  file(REMOVE_RECURSE "${tree}")
  message(STATUS "${package}: Installed-Size ${size} KiB")
endforeach()
