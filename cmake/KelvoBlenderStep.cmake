# Build steps behind kelvo_blender_asset (KelvoBlender.cmake), run with cmake -P.
#
# MODE=blender: BLENDER SCRIPT INPUTS OUTPUTS ARGS CACHES OUT_DIR SOURCE_DIR (lists joined
#   by "|"). The outputs come from the first cache folder that has them under the hash of
#   the script, the inputs (by their path in the source tree and their contents), the
#   arguments and Blender's version; otherwise Blender makes them in a scratch folder and
#   they go into every cache folder. Blender's own output goes to blender.log, shown only
#   when it fails.
# MODE=import: IMPORTER MODEL STAGE DESTINATION IMPORT_ARGS STAMP. The stage folder is
#   made again from nothing, so files the model no longer has leave it too; the import's
#   report goes to import.txt beside the stamp.

cmake_minimum_required(VERSION 3.25)

function(split var)
  string(REPLACE "|" ";" list "${${var}}")
  set(${var} "${list}" PARENT_SCOPE)
endfunction()

function(copy_outputs from to)
  file(MAKE_DIRECTORY "${to}")
  foreach(o IN LISTS OUTPUTS)
    # Copied afresh, so the outputs are newer than what they were made from.
    file(COPY_FILE "${from}/${o}" "${to}/${o}")
    file(TOUCH "${to}/${o}")
  endforeach()
endfunction()

function(run_blender)
  foreach(v BLENDER SCRIPT OUT_DIR OUTPUTS SOURCE_DIR)
    if(NOT DEFINED ${v} OR "${${v}}" STREQUAL "")
      message(FATAL_ERROR "KelvoBlenderStep: ${v} not given")
    endif()
  endforeach()
  split(INPUTS)
  split(OUTPUTS)
  split(ARGS)
  split(CACHES)

  execute_process(COMMAND "${BLENDER}" --version OUTPUT_VARIABLE version RESULT_VARIABLE rc
                  ERROR_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${BLENDER} --version failed (${rc})")
  endif()
  string(REGEX MATCH "^[^\n]*" version "${version}")
  # What the outputs depend on, independent of where the source tree is.
  set(key "kelvo_blender_asset 1\nblender ${version}\n")
  foreach(file IN LISTS SCRIPT INPUTS)
    file(RELATIVE_PATH rel "${SOURCE_DIR}" "${file}")
    file(SHA256 "${file}" sum)
    string(APPEND key "${rel} ${sum}\n")
  endforeach()
  string(APPEND key "args ${ARGS}\noutputs ${OUTPUTS}\n")
  string(SHA256 hash "${key}")

  foreach(cache IN LISTS CACHES)
    set(entry "${cache}/${hash}")
    if(EXISTS "${entry}/complete")
      copy_outputs("${entry}" "${OUT_DIR}")
      message(STATUS "Blender outputs of ${hash} from ${cache}")
      return()
    endif()
  endforeach()

  string(RANDOM LENGTH 8 tag)
  set(scratch "${OUT_DIR}.run-${tag}")
  file(REMOVE_RECURSE "${scratch}")
  file(MAKE_DIRECTORY "${scratch}")
  string(TIMESTAMP started "%s")
  execute_process(
    COMMAND "${BLENDER}" --background --factory-startup --python-exit-code 3
            --python "${SCRIPT}" -- --out "${scratch}" ${ARGS}
    RESULT_VARIABLE rc
    OUTPUT_FILE "${scratch}/blender.log" ERROR_FILE "${scratch}/blender.log")
  string(TIMESTAMP finished "%s")
  set(missing)
  foreach(o IN LISTS OUTPUTS)
    if(NOT EXISTS "${scratch}/${o}")
      list(APPEND missing "${o}")
    endif()
  endforeach()
  if(NOT rc EQUAL 0 OR missing)
    file(READ "${scratch}/blender.log" log)
    file(REMOVE_RECURSE "${scratch}")
    message(FATAL_ERROR "Blender failed on ${SCRIPT} (exit status ${rc}; missing: ${missing}):\n${log}")
  endif()
  math(EXPR seconds "${finished} - ${started}")
  message(STATUS "Blender made ${OUTPUTS} in about ${seconds} s")
  copy_outputs("${scratch}" "${OUT_DIR}")
  file(COPY_FILE "${scratch}/blender.log" "${OUT_DIR}/blender.log")
  # Into every cache: a folder filled beside its final name and renamed, so a reader never
  # sees half an entry; when another build got there first, its entry stays.
  file(WRITE "${scratch}/key.txt" "${key}")
  foreach(cache IN LISTS CACHES)
    set(entry "${cache}/${hash}")
    if(EXISTS "${entry}/complete")
      continue()
    endif()
    set(partial "${cache}/${hash}.partial-${tag}")
    file(REMOVE_RECURSE "${partial}")
    file(MAKE_DIRECTORY "${partial}")
    set(ok TRUE)
    foreach(o IN LISTS OUTPUTS ITEMS key.txt)
      file(COPY_FILE "${scratch}/${o}" "${partial}/${o}" RESULT copied)
      if(NOT copied EQUAL 0)
        set(ok FALSE)
      endif()
    endforeach()
    file(TOUCH "${partial}/complete")
    if(ok)
      # rename() does not replace a folder that has files: a finished entry stays.
      file(RENAME "${partial}" "${entry}" RESULT renamed)
    endif()
    file(REMOVE_RECURSE "${partial}")
  endforeach()
  file(REMOVE_RECURSE "${scratch}")
endfunction()

function(run_import)
  foreach(v IMPORTER MODEL STAGE DESTINATION STAMP)
    if(NOT DEFINED ${v} OR "${${v}}" STREQUAL "")
      message(FATAL_ERROR "KelvoBlenderStep: ${v} not given")
    endif()
  endforeach()
  split(IMPORT_ARGS)
  file(REMOVE_RECURSE "${STAGE}")
  get_filename_component(stamp_dir "${STAMP}" DIRECTORY)
  execute_process(
    COMMAND "${IMPORTER}" import "${MODEL}" --out "${STAGE}/${DESTINATION}" ${IMPORT_ARGS}
    RESULT_VARIABLE rc OUTPUT_FILE "${stamp_dir}/import.txt" ERROR_VARIABLE warnings)
  if(NOT rc EQUAL 0)
    file(REMOVE_RECURSE "${STAGE}")
    message(FATAL_ERROR "kelvo-mesh import failed on ${MODEL} (${rc}):\n${warnings}")
  endif()
  if(warnings)
    message(WARNING "${warnings}")
  endif()
  file(TOUCH "${STAMP}")
endfunction()

if(MODE STREQUAL "blender")
  run_blender()
elseif(MODE STREQUAL "import")
  run_import()
else()
  message(FATAL_ERROR "KelvoBlenderStep: MODE must be blender or import")
endif()
