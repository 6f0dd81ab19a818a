# Build step behind KelvoMedia.cmake (cmake -P): stage DATA_DIR and the Data folder of each
# of GENERATED_DIRS together as STAGE_DIR/Data from scratch, so files removed from the
# sources leave the archive too, then pack it.
# Arguments: DATA_DIR GENERATED_DIRS ("|"-separated) STAGE_DIR PACKER OUTPUT EPOCH.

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
set(seen_keys)
set(seen_paths)
foreach(f IN LISTS data_files)
  kelvo_archive_key("${f}" key)
  list(APPEND seen_keys "${key}")
  list(APPEND seen_paths "data/${f}")
endforeach()
string(REPLACE "|" ";" generated_dirs "${GENERATED_DIRS}")
set(clashes)
foreach(dir IN LISTS generated_dirs)
  set(generated_root "${dir}/Data")
  file(GLOB_RECURSE generated_files RELATIVE "${generated_root}" "${generated_root}/*")
  if(NOT generated_files)
    message(FATAL_ERROR "KelvoPackMedia: nothing generated in ${generated_root}")
  endif()
  foreach(f IN LISTS generated_files)
    kelvo_archive_key("${f}" key)
    list(FIND seen_keys "${key}" at)
    if(at GREATER -1)
      list(GET seen_paths ${at} other)
      list(APPEND clashes "Data/${f} (${other} and ${generated_root})")
    endif()
    list(APPEND seen_keys "${key}")
    list(APPEND seen_paths "${generated_root}/${f}")
  endforeach()
endforeach()
if(clashes)
  list(JOIN clashes "\n  " clash_text)
  message(FATAL_ERROR "KelvoPackMedia: these archive paths come from two sources; remove "
                      "one of each:\n  ${clash_text}")
endif()

file(COPY "${DATA_DIR}/" DESTINATION "${STAGE_DIR}/Data")
foreach(dir IN LISTS generated_dirs)
  file(COPY "${dir}/Data/" DESTINATION "${STAGE_DIR}/Data")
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
