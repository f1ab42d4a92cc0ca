# The video matrix, TV-output, relay and display-board part of the main window, and the matrix
# group box (its own small widget library, so its tests need not link the whole window).
add_library(wardcore_lomarpanel STATIC ${CMAKE_CURRENT_LIST_DIR}/lomarpanel.cpp ${CMAKE_CURRENT_LIST_DIR}/lomarpanel.h)
target_include_directories(wardcore_lomarpanel PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(wardcore_lomarpanel PUBLIC wardcore_aux wardcore_config Qt6::Widgets)
target_sources(wardcore_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/mainform_aux.cpp)
target_link_libraries(wardcore_ui PUBLIC wardcore_aux wardcore_lomarpanel)
