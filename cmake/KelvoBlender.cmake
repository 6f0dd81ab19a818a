# Models made by Blender scripts, in the build: the script runs headless, its outputs are
# kept in a cache under a hash of the script, its inputs, its arguments and Blender's
# version (so a build without changes never starts Blender, and a fresh build tree takes
# them from the cache), then `kelvo-mesh import` turns the glTF file into the saver's
# files and the media archive takes them in. docs/authoring.md shows how to use it.
#
# kelvo_blender_asset(<name>
#   SCRIPT <file.py>          run as blender --background --factory-startup
#                             --python <file.py> -- --out <dir> [ARGS]
#   [INPUTS <files>...]       everything else the script reads (modules, pictures, text)
#   OUTPUTS <names>...        the files the script writes into <dir>
#   [ARGS <args>...]          more arguments for the script
#   [IMPORT <name>]           one of OUTPUTS, a .glb or .gltf, for kelvo-mesh import
#   [IMPORT_ARGS <args>...]   for example --name ship --fps 30 (the name defaults to <name>)
#   [DESTINATION <dir>]       where the imported files go in the archive: Data/Meshes (the
#                             default) or a folder below it
#   [NO_ARCHIVE])             import, but keep the files out of the media archive
#
# Relative paths are taken from the calling folder. Makes the target kelvo_blender_<name>,
# whose properties KELVO_BLENDER_OUT (the script's outputs) and KELVO_BLENDER_STAGE (the
# imported files, as <stage>/<DESTINATION>/...) tell tests where to look.

find_program(KELVO_BLENDER blender DOC "Blender, for the models made by scripts")
if(NOT KELVO_BLENDER)
  message(FATAL_ERROR "The models are made with Blender: install Debian's blender "
                      "(scripts/debian-packages.txt) or set KELVO_BLENDER")
endif()

if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(kelvo_default_asset_cache "$ENV{XDG_CACHE_HOME}/kelvo-assets")
elseif(DEFINED ENV{HOME})
  set(kelvo_default_asset_cache "$ENV{HOME}/.cache/kelvo-assets")
else()
  set(kelvo_default_asset_cache "")
endif()
set(KELVO_ASSET_CACHE "${kelvo_default_asset_cache}" CACHE PATH
    "Cache of Blender's outputs shared by build trees (empty: only the build tree's own)")

set(KELVO_BLENDER_STEP "${CMAKE_CURRENT_LIST_DIR}/KelvoBlenderStep.cmake")

function(kelvo_blender_asset name)
  cmake_parse_arguments(PARSE_ARGV 1 A "NO_ARCHIVE" "SCRIPT;IMPORT;DESTINATION"
                        "INPUTS;OUTPUTS;ARGS;IMPORT_ARGS")
  if(NOT A_SCRIPT OR NOT A_OUTPUTS)
    message(FATAL_ERROR "kelvo_blender_asset(${name}): SCRIPT and OUTPUTS are needed")
  endif()
  if(A_IMPORT AND NOT A_IMPORT IN_LIST A_OUTPUTS)
    message(FATAL_ERROR "kelvo_blender_asset(${name}): IMPORT ${A_IMPORT} is not one of OUTPUTS")
  endif()
  if(NOT A_DESTINATION)
    set(A_DESTINATION "Data/Meshes")
  endif()
  # Model nodes read graphs from Data/Meshes/ (AnimGraphName may name a folder below it).
  if(NOT A_DESTINATION MATCHES "^Data/Meshes(/[^/]+)*$")
    message(FATAL_ERROR "kelvo_blender_asset(${name}): DESTINATION must be Data/Meshes or a "
                        "folder below it")
  endif()
  get_filename_component(script "${A_SCRIPT}" ABSOLUTE)
  set(inputs)
  foreach(input IN LISTS A_INPUTS)
    get_filename_component(abs "${input}" ABSOLUTE)
    list(APPEND inputs "${abs}")
  endforeach()

  set(root "${CMAKE_BINARY_DIR}/blender/${name}")
  set(out "${root}/out")
  set(outputs)
  foreach(o IN LISTS A_OUTPUTS)
    list(APPEND outputs "${out}/${o}")
  endforeach()
  # Lists travel to the step script joined by "|".
  list(JOIN inputs "|" inputs_arg)
  list(JOIN A_OUTPUTS "|" outputs_arg)
  list(JOIN A_ARGS "|" args_arg)
  set(caches "${CMAKE_BINARY_DIR}/blender-cache")
  if(KELVO_ASSET_CACHE)
    list(APPEND caches "${KELVO_ASSET_CACHE}")
  endif()
  list(JOIN caches "|" caches_arg)
  file(RELATIVE_PATH script_label "${CMAKE_SOURCE_DIR}" "${script}")
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND "${CMAKE_COMMAND}" -DMODE=blender "-DBLENDER=${KELVO_BLENDER}" "-DSCRIPT=${script}"
            "-DINPUTS=${inputs_arg}" "-DOUT_DIR=${out}" "-DOUTPUTS=${outputs_arg}"
            "-DARGS=${args_arg}" "-DCACHES=${caches_arg}" "-DSOURCE_DIR=${CMAKE_SOURCE_DIR}"
            -P "${KELVO_BLENDER_STEP}"
    DEPENDS "${script}" ${inputs} "${KELVO_BLENDER}" "${KELVO_BLENDER_STEP}"
    COMMENT "Blender: ${script_label} (from the cache when nothing changed)"
    VERBATIM)

  set(products ${outputs})
  set(stage "${root}/stage")
  if(A_IMPORT)
    set(import_args ${A_IMPORT_ARGS})
    if(NOT "--name" IN_LIST import_args)
      list(APPEND import_args --name "${name}")
    endif()
    # The graph names the clips by their folder in the archive ("/" and "\\" are alike
    # there; "/" keeps the lists of this file simple).
    if(NOT "--clip-path" IN_LIST import_args)
      list(APPEND import_args --clip-path "/${A_DESTINATION}/")
    endif()
    list(JOIN import_args "|" import_arg)
    set(stamp "${root}/import.stamp")
    add_custom_command(
      OUTPUT "${stamp}"
      COMMAND "${CMAKE_COMMAND}" -DMODE=import "-DIMPORTER=$<TARGET_FILE:kelvo-mesh>"
              "-DMODEL=${out}/${A_IMPORT}" "-DSTAGE=${stage}" "-DDESTINATION=${A_DESTINATION}"
              "-DIMPORT_ARGS=${import_arg}" "-DSTAMP=${stamp}" -P "${KELVO_BLENDER_STEP}"
      DEPENDS "${out}/${A_IMPORT}" kelvo-mesh "${KELVO_BLENDER_STEP}"
      COMMENT "kelvo-mesh import: ${name}"
      VERBATIM)
    list(APPEND products "${stamp}")
    if(NOT A_NO_ARCHIVE)
      set_property(GLOBAL APPEND PROPERTY KELVO_MEDIA_STAGES "${stage}")
      set_property(GLOBAL APPEND PROPERTY KELVO_MEDIA_STAGE_STAMPS "${stamp}")
      set_property(GLOBAL APPEND PROPERTY KELVO_MEDIA_STAGE_TARGETS kelvo_blender_${name})
    endif()
  endif()
  add_custom_target(kelvo_blender_${name} ALL DEPENDS ${products})
  set_target_properties(kelvo_blender_${name} PROPERTIES
    KELVO_BLENDER_OUT "${out}" KELVO_BLENDER_STAGE "${stage}")
endfunction()
