# Debian's hardening flags from dpkg-buildflags (with every hardening feature on): stack
# protector, _FORTIFY_SOURCE, format-string checks, RELRO and immediate binding; PIE is
# set here too. The build type keeps its own -g and -O. Not for sanitizer and fuzzing
# builds, whose runtimes do not mix with _FORTIFY_SOURCE.

option(KELVO_DEB_BUILDFLAGS "Compile and link with the flags of dpkg-buildflags" ON)

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)

if(NOT KELVO_DEB_BUILDFLAGS OR KELVO_SANITIZE OR KELVO_FUZZ)
  return()
endif()
find_program(KELVO_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT KELVO_DPKG_BUILDFLAGS)
  message(STATUS "dpkg-buildflags not found: building without Debian's hardening flags")
  return()
endif()

function(kelvo_buildflags kind out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
            ${KELVO_DPKG_BUILDFLAGS} --get ${kind}
    OUTPUT_VARIABLE text OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed: ${status}")
  endif()
  separate_arguments(flags UNIX_COMMAND "${text}")
  # Optimisation and debug information come from the build type; source paths stay as
  # they are, for the crash report's lines.
  list(FILTER flags EXCLUDE REGEX "^-g$|^-O[0-9s]?$|^-ffile-prefix-map=|^-fdebug-prefix-map=")
  set(${out} "${flags}" PARENT_SCOPE)
endfunction()

kelvo_buildflags(CPPFLAGS cppflags)
kelvo_buildflags(CXXFLAGS cxxflags)
kelvo_buildflags(CFLAGS cflags)
kelvo_buildflags(LDFLAGS ldflags)

# _FORTIFY_SOURCE needs an optimising build; a Debug build would only warn about it.
foreach(flag IN LISTS cppflags)
  if(flag MATCHES "^-D_FORTIFY_SOURCE")
    add_compile_options("$<$<AND:$<COMPILE_LANGUAGE:C,CXX>,$<NOT:$<CONFIG:Debug>>>:${flag}>")
  else()
    add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:${flag}>")
  endif()
endforeach()
foreach(flag IN LISTS cxxflags)
  add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:${flag}>")
endforeach()
foreach(flag IN LISTS cflags)
  add_compile_options("$<$<COMPILE_LANGUAGE:C>:${flag}>")
endforeach()
add_link_options(${ldflags})
message(STATUS "Debian hardening flags: ${cppflags} ${cxxflags} ${ldflags}")
