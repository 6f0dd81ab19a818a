# Build step behind cmake/KelvoMusic.cmake (cmake -P): notation -> MIDI (abc2midi) ->
# sound (FluidSynth, rendered as fast as it goes) -> opening and loop (kelvo-music), kept
# in a cache under a hash of everything that shapes them, so an unchanged piece is copied
# rather than rendered again.
# Arguments: RECIPE (a file setting ABC SOUNDFONT ABC2MIDI FLUIDSYNTH CUTTER START_NAME
# LOOP_NAME RATE, FLUID_SETTINGS and CUT_ARGS as "|"-separated lists), CACHE_DIR, WORK_DIR,
# OUT_DIR and STAMP.

cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED RECIPE)
  message(FATAL_ERROR "render_music: RECIPE not given")
endif()
include("${RECIPE}")
foreach(arg ABC SOUNDFONT ABC2MIDI FLUIDSYNTH CUTTER CACHE_DIR WORK_DIR OUT_DIR START_NAME
            LOOP_NAME RATE FLUID_SETTINGS CUT_ARGS STAMP)
  if(NOT DEFINED ${arg})
    message(FATAL_ERROR "render_music: ${arg} not given")
  endif()
endforeach()
string(REPLACE "|" ";" FLUID_SETTINGS "${FLUID_SETTINGS}")
string(REPLACE "|" ";" CUT_ARGS "${CUT_ARGS}")

function(tool_version program flag out)
  execute_process(COMMAND "${program}" ${flag} OUTPUT_VARIABLE text ERROR_VARIABLE text
                  RESULT_VARIABLE ignored)
  string(REGEX REPLACE "\n.*" "" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Everything that can change the files: the notation, the SoundFont, both programs'
# versions, the cutter itself and every setting.
file(SHA256 "${ABC}" abc_hash)
file(SHA256 "${SOUNDFONT}" font_hash)
file(SHA256 "${CUTTER}" cutter_hash)
tool_version("${FLUIDSYNTH}" --version fluid_version)
tool_version("${ABC2MIDI}" -ver abc_version)
set(recipe "notation ${abc_hash}\nsoundfont ${font_hash}\ncutter ${cutter_hash}\n"
           "fluidsynth ${fluid_version}\nabc2midi ${abc_version}\nrate ${RATE}\n"
           "render ${FLUID_SETTINGS}\ncut ${CUT_ARGS}\n"
           "files ${START_NAME} ${LOOP_NAME}\n")
string(SHA256 key "${recipe}")
string(SUBSTRING "${key}" 0 20 key)
set(entry "${CACHE_DIR}/${key}")

file(MAKE_DIRECTORY "${OUT_DIR}")
if(EXISTS "${entry}/${LOOP_NAME}" AND EXISTS "${entry}/${START_NAME}")
  message(STATUS "Music: unchanged (${key}), taken from ${CACHE_DIR}")
  file(TOUCH "${entry}/recipe.txt")
else()
  string(TIMESTAMP began "%s")
  file(REMOVE_RECURSE "${WORK_DIR}")
  file(MAKE_DIRECTORY "${WORK_DIR}")
  execute_process(COMMAND "${ABC2MIDI}" "${ABC}" -o "${WORK_DIR}/piece.mid"
                  OUTPUT_VARIABLE abc_out ERROR_VARIABLE abc_out RESULT_VARIABLE result)
  # abc2midi reports faults in the notation but still exits 0.
  if(NOT result EQUAL 0 OR abc_out MATCHES "(Error|Warning)" OR NOT EXISTS "${WORK_DIR}/piece.mid")
    message(FATAL_ERROR "abc2midi could not compile ${ABC}:\n${abc_out}")
  endif()
  set(fluid_args)
  foreach(setting IN LISTS FLUID_SETTINGS)
    list(APPEND fluid_args -o "${setting}")
  endforeach()
  execute_process(
    COMMAND "${FLUIDSYNTH}" -q -n -i -r "${RATE}" -T wav -O float ${fluid_args}
            -F "${WORK_DIR}/render.wav" "${SOUNDFONT}" "${WORK_DIR}/piece.mid"
    OUTPUT_VARIABLE fluid_out ERROR_VARIABLE fluid_out RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR NOT EXISTS "${WORK_DIR}/render.wav")
    message(FATAL_ERROR "fluidsynth could not render the music (${result}):\n${fluid_out}")
  endif()
  string(TIMESTAMP rendered "%s")
  file(MAKE_DIRECTORY "${WORK_DIR}/out")
  execute_process(
    COMMAND "${CUTTER}" cut --midi "${WORK_DIR}/piece.mid" --render "${WORK_DIR}/render.wav"
            ${CUT_ARGS} --start-out "${WORK_DIR}/out/${START_NAME}"
            --loop-out "${WORK_DIR}/out/${LOOP_NAME}"
    OUTPUT_VARIABLE cut_out ERROR_VARIABLE cut_out RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "kelvo-music failed:\n${cut_out}")
  endif()
  string(TIMESTAMP finished "%s")
  math(EXPR render_s "${rendered} - ${began}")
  math(EXPR cut_s "${finished} - ${rendered}")
  message(STATUS "Music: rendered in ${render_s} s, cut and encoded in ${cut_s} s (${key})\n${cut_out}")
  # Into the cache as a whole, so a half-written entry is never taken for a finished one.
  file(WRITE "${WORK_DIR}/out/recipe.txt" "${recipe}")
  file(MAKE_DIRECTORY "${CACHE_DIR}")
  file(REMOVE_RECURSE "${entry}")
  file(RENAME "${WORK_DIR}/out" "${entry}")
  file(REMOVE_RECURSE "${WORK_DIR}")
  # Keep the few most recent pieces, for switching between branches.
  file(GLOB entries LIST_DIRECTORIES true "${CACHE_DIR}/*")
  list(LENGTH entries count)
  if(count GREATER 4)
    set(dated)
    foreach(e IN LISTS entries)
      file(TIMESTAMP "${e}/recipe.txt" when "%Y%m%d%H%M%S")
      list(APPEND dated "${when}|${e}")
    endforeach()
    list(SORT dated)
    math(EXPR drop "${count} - 4 - 1")
    foreach(i RANGE 0 ${drop})
      list(GET dated ${i} item)
      string(REGEX REPLACE "^[^|]*\\|" "" old "${item}")
      file(REMOVE_RECURSE "${old}")
    endforeach()
  endif()
endif()
foreach(name "${START_NAME}" "${LOOP_NAME}")
  file(COPY_FILE "${entry}/${name}" "${OUT_DIR}/${name}" ONLY_IF_DIFFERENT)
endforeach()
# Rewritten only when the key changes, so an unchanged piece does not repack the archive.
set(old_key "")
if(EXISTS "${STAMP}")
  file(READ "${STAMP}" old_key)
endif()
if(NOT old_key STREQUAL "${key}\n")
  file(WRITE "${STAMP}" "${key}\n")
endif()
