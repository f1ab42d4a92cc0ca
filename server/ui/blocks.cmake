# The Ulmen block line (version 1) part of the main window.
target_sources(wardcore_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/mainform_blocks.cpp)
target_link_libraries(wardcore_ui PUBLIC wardcore_blocks)
