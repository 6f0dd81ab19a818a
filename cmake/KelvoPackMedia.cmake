# Build step behind KelvoMedia.cmake (cmake -P): stage DATA_DIR as STAGE_DIR/Data from
# scratch, so files removed from the sources leave the archive too, then pack it.
# Arguments: DATA_DIR STAGE_DIR PACKER OUTPUT EPOCH.

foreach(arg DATA_DIR STAGE_DIR PACKER OUTPUT EPOCH)
  if(NOT DEFINED ${arg})
    message(FATAL_ERROR "KelvoPackMedia: ${arg} not given")
  endif()
endforeach()

file(REMOVE_RECURSE "${STAGE_DIR}")
file(MAKE_DIRECTORY "${STAGE_DIR}")
file(COPY "${DATA_DIR}/" DESTINATION "${STAGE_DIR}/Data")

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
