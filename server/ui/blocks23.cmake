# The Ulmen block lines of versions 2 (four ports) and 3 (the USB bridge) in the main window.
target_sources(wardcore_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/mainform_blocks23.cpp)
target_link_libraries(wardcore_ui PUBLIC wardcore_blocks)
