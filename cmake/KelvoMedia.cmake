# The media archive: data/, the pictures and sounds drawn by kelvo-assets, the rendered
# music (KelvoMusic.cmake) and the models imported from Blender's files staged as one
# Data/ tree in the build directory and packed by our own kelvo-archive into media.rar, which the
# saver embeds as resource MEDIADATA 455. Timestamps come from a fixed epoch and the
# generator is deterministic, so the archive is the same on every build of the same sources.

set(KELVO_MEDIA_EPOCH 1704067200 CACHE STRING
    "SOURCE_DATE_EPOCH for the file times inside the media archive")
set(KELVO_MEDIA_ARCHIVE "${CMAKE_BINARY_DIR}/media.rar")
set(KELVO_MEDIA_STAGE "${CMAKE_BINARY_DIR}/media")

# CONFIGURE_DEPENDS: adding or removing a data file re-runs the glob at build time.
file(GLOB_RECURSE KELVO_DATA_FILES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/data/*")
# The list itself is an input too: ninja would not repack when a file merely disappears.
# file(CONFIGURE) rewrites it only when the list changes.
list(JOIN KELVO_DATA_FILES "\n" kelvo_data_list)
set(KELVO_MEDIA_LIST "${CMAKE_BINARY_DIR}/media-files.txt")
file(CONFIGURE OUTPUT "${KELVO_MEDIA_LIST}" CONTENT "${kelvo_data_list}\n" @ONLY)

# The generated tree is redrawn from scratch whenever the generator or its fonts change;
# the stamp stands for the whole tree.
set(KELVO_ASSETS_DIR "${CMAKE_BINARY_DIR}/assets")
set(KELVO_ASSETS_STAMP "${CMAKE_BINARY_DIR}/assets.stamp")
set(kelvo_asset_fonts)
foreach(font DejaVuSans.ttf DejaVuSans-Bold.ttf DejaVuSerif.ttf DejaVuSerif-Bold.ttf)
  list(APPEND kelvo_asset_fonts "${KELVO_DEJAVU_DIR}/${font}")
endforeach()
add_custom_command(
  OUTPUT "${KELVO_ASSETS_STAMP}"
  COMMAND "${CMAKE_COMMAND}" -E rm -rf "${KELVO_ASSETS_DIR}"
  COMMAND kelvo-assets --fonts "${KELVO_DEJAVU_DIR}" "${KELVO_ASSETS_DIR}"
  COMMAND "${CMAKE_COMMAND}" -E touch "${KELVO_ASSETS_STAMP}"
  DEPENDS kelvo-assets ${kelvo_asset_fonts}
  COMMENT "Drawing the generated assets"
  VERBATIM)

# The models imported from Blender's files (KelvoBlender.cmake) are staged beside them.
get_property(kelvo_blender_stages GLOBAL PROPERTY KELVO_MEDIA_STAGES)
get_property(kelvo_blender_stamps GLOBAL PROPERTY KELVO_MEDIA_STAGE_STAMPS)
get_property(kelvo_blender_targets GLOBAL PROPERTY KELVO_MEDIA_STAGE_TARGETS)
include(${CMAKE_CURRENT_LIST_DIR}/KelvoMusic.cmake)
set(kelvo_generated_dirs "${KELVO_ASSETS_DIR}" "${KELVO_MUSIC_DIR}" ${kelvo_blender_stages})
list(JOIN kelvo_generated_dirs "|" kelvo_generated_arg)

add_custom_command(
  OUTPUT "${KELVO_MEDIA_ARCHIVE}"
  COMMAND "${CMAKE_COMMAND}"
          "-DDATA_DIR=${CMAKE_SOURCE_DIR}/data"
          "-DGENERATED_DIRS=${kelvo_generated_arg}"
          "-DSTAGE_DIR=${KELVO_MEDIA_STAGE}"
          "-DPACKER=$<TARGET_FILE:kelvo-archive>"
          "-DOUTPUT=${KELVO_MEDIA_ARCHIVE}"
          "-DEPOCH=${KELVO_MEDIA_EPOCH}"
          -P "${CMAKE_SOURCE_DIR}/cmake/KelvoPackMedia.cmake"
  DEPENDS ${KELVO_DATA_FILES} "${KELVO_MEDIA_LIST}" "${KELVO_ASSETS_STAMP}"
          "${KELVO_MUSIC_STAMP}" kelvo-archive
          ${kelvo_blender_stamps} ${kelvo_blender_targets}
          "${CMAKE_SOURCE_DIR}/cmake/KelvoPackMedia.cmake"
  COMMENT "Packing the media archive"
  VERBATIM)
add_custom_target(kelvo_media_archive ALL DEPENDS "${KELVO_MEDIA_ARCHIVE}")
