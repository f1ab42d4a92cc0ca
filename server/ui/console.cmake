# The operator console part of the main window: the object tree's pictures, selection, context
# menu, tool-bar layout, wheel and administrator key gate (logic in server/console).
target_sources(wardcore_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/treepictures.cpp ${CMAKE_CURRENT_LIST_DIR}/treepictures.h)
target_link_libraries(wardcore_ui PUBLIC wardcore_console)
