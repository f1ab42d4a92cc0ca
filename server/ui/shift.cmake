# The alarm reset, the alarm sound and the new shift with its backup in the main window (logic in
# server/shift), and the sound seam's player over Qt Multimedia.
find_package(Qt6 REQUIRED COMPONENTS Multimedia)
target_sources(wardcore_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/mainform_shift.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qtsound.cpp ${CMAKE_CURRENT_LIST_DIR}/qtsound.h)
target_link_libraries(wardcore_ui PUBLIC wardcore_shift Qt6::Multimedia)
