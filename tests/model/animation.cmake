# Animation clips and graphs: files made by our writers, read back and sampled; the graph's
# state machine stepped by hand (unit).
kelvo_add_test(anim_clip_test LABEL unit
               SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/anim_clip_test.cpp
               LIBS kelvo_model kelvo_meshio kelvo_rarpack)
kelvo_add_test(anim_graph_test LABEL unit
               SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/anim_graph_test.cpp
               LIBS kelvo_model kelvo_meshio kelvo_rarpack)
