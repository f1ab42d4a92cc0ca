# The journal view of the main window (grid, reason and measure panel, journal menu items).
target_sources(wardcore_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/journalview.cpp ${CMAKE_CURRENT_LIST_DIR}/journalview.h)
target_link_libraries(wardcore_ui PUBLIC wardcore_journalview wardcore_integration)
