# The saver's settings, the dialog texts and the BMP pictures of the dialog and preview.
add_library(kelvo_host_config STATIC
  ${CMAKE_CURRENT_LIST_DIR}/settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dib_picture.cpp)
target_include_directories(kelvo_host_config PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(kelvo_host_config PUBLIC kelvo_media kelvo_store kelvo_sys)
