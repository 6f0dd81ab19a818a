# EMD files: the format read back from our writer, damaged files, the model cache (unit),
# and the GPU buffers on a headless device (render).
add_library(kelvo_emd_test_meshes STATIC ${CMAKE_CURRENT_SOURCE_DIR}/emd_test_meshes.cpp)
target_link_libraries(kelvo_emd_test_meshes PUBLIC kelvo_model kelvo_meshio)
target_include_directories(kelvo_emd_test_meshes PUBLIC ${CMAKE_SOURCE_DIR}/tests)

kelvo_add_test(emd_loading_test LABEL unit
               SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/emd_format_test.cpp
               LIBS kelvo_emd_test_meshes)

kelvo_add_test(emd_library_test LABEL unit
               SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/emd_library_test.cpp
               LIBS kelvo_emd_test_meshes kelvo_texture_test_files)

kelvo_add_test(emd_buffer_render_test LABEL render
               SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/emd_buffer_render_test.cpp
               LIBS kelvo_emd_test_meshes kelvo_texture_test_files kelvo_render_fake_system
                    kelvo_gfx_test_fixture)
