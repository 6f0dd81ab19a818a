# Build step behind KelvoMedia.cmake (cmake -P): stage DATA_DIR and every GENERATED_DIRS
# folder's Data/ together as STAGE_DIR/Data from scratch, so files removed from the
# sources leave the archive too, then pack it.
# Arguments: DATA_DIR GENERATED_DIRS (joined by "|"; the first, kelvo-assets' folder, must
# hold files) STAGE_DIR PACKER OUTPUT EPOCH.

cmake_minimum_required(VERSION 3.25)

foreach(arg DATA_DIR GENERATED_DIRS STAGE_DIR PACKER OUTPUT EPOCH)
  if(NOT DEFINED ${arg})
    message(FATAL_ERROR "KelvoPackMedia: ${arg} not given")
  endif()
endforeach()

file(REMOVE_RECURSE "${STAGE_DIR}")
file(MAKE_DIRECTORY "${STAGE_DIR}")
# The archive finds names ignoring case and with "/", "\" and "_" alike, so two files
# that differ only in those would hide each other: refuse them.
function(kelvo_archive_key path out)
  string(TOUPPER "${path}" key)
  string(REPLACE "/" "_" key "${key}")
  set(${out} "${key}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE data_files RELATIVE "${DATA_DIR}" "${DATA_DIR}/*")
string(REPLACE "|" ";" generated_dirs "${GENERATED_DIRS}")
set(seen_keys)
set(seen_from)
foreach(f IN LISTS data_files)
  kelvo_archive_key("${f}" key)
  list(APPEND seen_keys "${key}")
  list(APPEND seen_from "data/")
endforeach()
set(clashes)
set(first TRUE)
foreach(dir IN LISTS generated_dirs)
  set(generated_root "${dir}/Data")
  file(GLOB_RECURSE generated_files RELATIVE "${generated_root}" "${generated_root}/*")
  if(first AND NOT generated_files)
    message(FATAL_ERROR "KelvoPackMedia: no generated assets in ${generated_root}")
  endif()
  set(first FALSE)
  foreach(f IN LISTS generated_files)
    kelvo_archive_key("${f}" key)
    list(FIND seen_keys "${key}" at)
    if(at GREATER_EQUAL 0)
      list(GET seen_from ${at} other)
      list(APPEND clashes "Data/${f} (${other} and ${dir})")
    else()
      list(APPEND seen_keys "${key}")
      list(APPEND seen_from "${dir}")
    endif()
  endforeach()
endforeach()
if(clashes)
  list(JOIN clashes "\n  " clash_text)
  message(FATAL_ERROR "KelvoPackMedia: these archive paths come from two sources; remove one "
                      "of each:\n  ${clash_text}")
endif()

file(COPY "${DATA_DIR}/" DESTINATION "${STAGE_DIR}/Data")
foreach(dir IN LISTS generated_dirs)
  if(EXISTS "${dir}/Data")
    file(COPY "${dir}/Data/" DESTINATION "${STAGE_DIR}/Data")
  endif()
endforeach()

# Written beside the output and renamed, so a failed pack never leaves a half archive.
get_filename_component(out_dir "${OUTPUT}" DIRECTORY)
get_filename_component(out_name "${OUTPUT}" NAME_WE)
set(partial "${out_dir}/${out_name}.partial.rar")
file(REMOVE "${partial}")
set(ENV{SOURCE_DATE_EPOCH} "${EPOCH}")
execute_process(
  COMMAND "${PACKER}" pack --quiet "${STAGE_DIR}" "${partial}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${partial}")
  message(FATAL_ERROR "kelvo-archive pack failed (${result}) on ${STAGE_DIR}")
endif()
if(NOT EXISTS "${partial}")
  message(FATAL_ERROR "kelvo-archive pack reported success but wrote no archive")
endif()
file(RENAME "${partial}" "${OUTPUT}")
