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
#
# A script that writes several models imports the others with
#
# kelvo_blender_import(<name>
#   FROM <asset>              a kelvo_blender_asset of the same folder
#   IMPORT <name>             one of that asset's OUTPUTS
#   [IMPORT_ARGS <args>...] [DESTINATION <dir>] [NO_ARCHIVE])   as above
#
# which runs the script no more often (its outputs are shared) and makes the target
# kelvo_blender_<name> with the same properties.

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
  _kelvo_blender_check_destination(kelvo_blender_asset ${name} "${A_DESTINATION}")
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
    _kelvo_blender_import_step(${name} "${root}" "${out}/${A_IMPORT}" "${A_DESTINATION}"
                               "${A_NO_ARCHIVE}" stamp ${A_IMPORT_ARGS})
    list(APPEND products "${stamp}")
  endif()
  add_custom_target(kelvo_blender_${name} ALL DEPENDS ${products})
  set_target_properties(kelvo_blender_${name} PROPERTIES
    KELVO_BLENDER_OUT "${out}" KELVO_BLENDER_STAGE "${stage}"
    KELVO_BLENDER_OUTPUTS "${A_OUTPUTS}")
endfunction()

# Model nodes read graphs from Data/Meshes/ (AnimGraphName may name a folder below it).
function(_kelvo_blender_check_destination caller name destination)
  if(NOT destination MATCHES "^Data/Meshes(/[^/]+)*$")
    message(FATAL_ERROR "${caller}(${name}): DESTINATION must be Data/Meshes or a folder "
                        "below it")
  endif()
endfunction()

# kelvo-mesh import of one model into <root>/stage/<destination>; sets stamp_var to the
# step's stamp and hands the stage to the media archive unless no_archive is set.
function(_kelvo_blender_import_step name root model destination no_archive stamp_var)
  set(import_args ${ARGN})
  if(NOT "--name" IN_LIST import_args)
    list(APPEND import_args --name "${name}")
  endif()
  # The graph names the clips by their folder in the archive ("/" and "\\" are alike
  # there; "/" keeps the lists of this file simple).
  if(NOT "--clip-path" IN_LIST import_args)
    list(APPEND import_args --clip-path "/${destination}/")
  endif()
  list(JOIN import_args "|" import_arg)
  set(stage "${root}/stage")
  set(stamp "${root}/import.stamp")
  add_custom_command(
    OUTPUT "${stamp}"
    COMMAND "${CMAKE_COMMAND}" -DMODE=import "-DIMPORTER=$<TARGET_FILE:kelvo-mesh>"
            "-DMODEL=${model}" "-DSTAGE=${stage}" "-DDESTINATION=${destination}"
            "-DIMPORT_ARGS=${import_arg}" "-DSTAMP=${stamp}" -P "${KELVO_BLENDER_STEP}"
    DEPENDS "${model}" kelvo-mesh "${KELVO_BLENDER_STEP}"
    COMMENT "kelvo-mesh import: ${name}"
    VERBATIM)
  if(NOT no_archive)
    set_property(GLOBAL APPEND PROPERTY KELVO_MEDIA_STAGES "${stage}")
    set_property(GLOBAL APPEND PROPERTY KELVO_MEDIA_STAGE_STAMPS "${stamp}")
    set_property(GLOBAL APPEND PROPERTY KELVO_MEDIA_STAGE_TARGETS kelvo_blender_${name})
  endif()
  set(${stamp_var} "${stamp}" PARENT_SCOPE)
endfunction()

function(kelvo_blender_import name)
  cmake_parse_arguments(PARSE_ARGV 1 A "NO_ARCHIVE" "FROM;IMPORT;DESTINATION" "IMPORT_ARGS")
  if(NOT A_FROM OR NOT A_IMPORT)
    message(FATAL_ERROR "kelvo_blender_import(${name}): FROM and IMPORT are needed")
  endif()
  if(NOT TARGET kelvo_blender_${A_FROM})
    message(FATAL_ERROR "kelvo_blender_import(${name}): no kelvo_blender_asset(${A_FROM}) "
                        "before it")
  endif()
  get_target_property(out kelvo_blender_${A_FROM} KELVO_BLENDER_OUT)
  get_target_property(outputs kelvo_blender_${A_FROM} KELVO_BLENDER_OUTPUTS)
  if(NOT A_IMPORT IN_LIST outputs)
    message(FATAL_ERROR "kelvo_blender_import(${name}): IMPORT ${A_IMPORT} is not one of the "
                        "OUTPUTS of ${A_FROM}")
  endif()
  if(NOT A_DESTINATION)
    set(A_DESTINATION "Data/Meshes")
  endif()
  _kelvo_blender_check_destination(kelvo_blender_import ${name} "${A_DESTINATION}")
  set(root "${CMAKE_BINARY_DIR}/blender/${name}")
  _kelvo_blender_import_step(${name} "${root}" "${out}/${A_IMPORT}" "${A_DESTINATION}"
                             "${A_NO_ARCHIVE}" stamp ${A_IMPORT_ARGS})
  add_custom_target(kelvo_blender_${name} ALL DEPENDS "${stamp}")
  add_dependencies(kelvo_blender_${name} kelvo_blender_${A_FROM})
  set_target_properties(kelvo_blender_${name} PROPERTIES
    KELVO_BLENDER_OUT "${out}" KELVO_BLENDER_STAGE "${root}/stage")
endfunction()
