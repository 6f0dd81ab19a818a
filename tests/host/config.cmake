# Settings, dialog texts and the stored values over archives packed in the tests and a
# store in a scratch folder; BMP pictures put together byte by byte.
kelvo_add_test(host_config_test LABEL unit
               SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_test.cpp
                       ${CMAKE_CURRENT_LIST_DIR}/dib_picture_test.cpp
               LIBS kelvo_host_config kelvo_rarpack)
