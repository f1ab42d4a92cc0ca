# The alarm notice window TMsgForm and the About box: a small widget library of their own that
# wardcore_ui links, so their tests need not link the whole main window. Also the main window's
# events, integration-server and journal-view files.
add_library(wardcore_notices STATIC ${CMAKE_CURRENT_LIST_DIR}/msgform.cpp ${CMAKE_CURRENT_LIST_DIR}/aboutbox.cpp)
target_include_directories(wardcore_notices PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(wardcore_notices PUBLIC wardcore_journal kavox_common_ui Qt6::Widgets)
target_sources(wardcore_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/mainform_events.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mainform_integration.cpp ${CMAKE_CURRENT_LIST_DIR}/mainform_journal.cpp)
target_link_libraries(wardcore_ui PUBLIC wardcore_notices wardcore_integration wardcore_status)
