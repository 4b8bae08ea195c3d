# All windows (T*.cpp) and widget classes (*_widget.cpp) of every area form one library,
# since windows reach each other through their global instance pointers; app/windows.cpp
# holds those pointers and creates the windows.
set(ORVANE_WINDOW_SOURCES ${CMAKE_SOURCE_DIR}/app/windows.cpp)
foreach(area app elements simulation chart demo)
  file(GLOB w CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${area}/T*.cpp ${CMAKE_SOURCE_DIR}/${area}/*_widget.cpp)
  list(APPEND ORVANE_WINDOW_SOURCES ${w})
endforeach()
file(GLOB ORVANE_WINDOW_RESOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/*.qrc)
orvane_add_library(orvane_windows SOURCES ${ORVANE_WINDOW_SOURCES} ${ORVANE_WINDOW_RESOURCES}
  LIBS orvane_demo Qt6::Widgets Qt6::PrintSupport QCustomPlotQt6::QCustomPlotQt6)
