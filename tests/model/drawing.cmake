# Model placement (unit) and drawing with the model effects on a headless device (render).
kelvo_add_test(model_placement_test LABEL unit
               SOURCES model_placement_test.cpp
               LIBS kelvo_model)

kelvo_add_test(model_draw_test LABEL render
               SOURCES model_draw_test.cpp
               LIBS kelvo_model kelvo_meshio kelvo_render_fake_system kelvo_gfx_test_fixture kelvo_rarpack)
target_compile_definitions(model_draw_test PRIVATE KELVO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
