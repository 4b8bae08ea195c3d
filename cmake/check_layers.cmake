# Checks the layering of the sources (run by CTest as "architecture_layers"):
#   cmake -DSOURCE_DIR=<root> -DWIDGETS_DIR=<Qt's QtWidgets include folder> -P check_layers.cmake
# - the engine includes no Qt header and nothing outside engine/;
# - every other file includes only headers of its own area and of the areas before it in
#   the order engine, platform, app, elements, simulation, chart, demo;
# - a logic file (not a window T*, not a *_widget, not the window list windows.*, not a
#   header-only window helper window_*.h) includes none of those, no QCustomPlot and no
#   Qt Widgets header; platform/ may use Qt Widgets (message boxes, beep).
# Each breach is printed with its file and line; any breach fails the check.

cmake_minimum_required(VERSION 3.25)

set(areas engine platform app elements simulation chart demo)
# What each area may include besides itself.
set(allowed_engine "")
set(allowed_platform "")
set(allowed_app engine platform)
set(allowed_elements engine platform app)
set(allowed_simulation engine platform app elements)
set(allowed_chart engine platform app elements simulation)
set(allowed_demo engine platform app elements simulation chart)

set(widget_headers "")
if(WIDGETS_DIR)
  file(GLOB widget_headers RELATIVE ${WIDGETS_DIR} ${WIDGETS_DIR}/Q*)
endif()
if(NOT widget_headers)
  message(FATAL_ERROR "No Qt Widgets headers found in '${WIDGETS_DIR}'")
endif()

set(breaches 0)
foreach(area ${areas})
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${area}/*.h ${SOURCE_DIR}/${area}/*.cpp)
  foreach(file ${files})
    get_filename_component(name ${file} NAME)
    set(window FALSE)
    if(name MATCHES "^T[A-Z]" OR name MATCHES "_widget\\.(h|cpp)$" OR name MATCHES "^windows\\.(h|cpp)$"
       OR name MATCHES "^window_[a-z_]+\\.h$")
      set(window TRUE)
    endif()
    file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line ${lines})
      set(problem "")
      if(line MATCHES "#[ \t]*include[ \t]*\"([a-z_]+)/([^\"]+)\"")
        set(target_area ${CMAKE_MATCH_1})
        set(target_file ${CMAKE_MATCH_2})
        if(target_area IN_LIST areas AND NOT target_area STREQUAL area
           AND NOT target_area IN_LIST allowed_${area} AND NOT window)
          set(problem "${area} must not depend on ${target_area}")
        endif()
        get_filename_component(target_name ${target_file} NAME)
        if(NOT window AND (target_name MATCHES "^T[A-Z]" OR target_name MATCHES "_widget\\.h$"
                           OR target_name STREQUAL "windows.h" OR target_name MATCHES "^window_[a-z_]+\\.h$"))
          set(problem "a logic file includes the window header ${target_area}/${target_file}")
        endif()
      elseif(line MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
        set(header ${CMAKE_MATCH_1})
        if(area STREQUAL "engine" AND header MATCHES "^Q")
          set(problem "the engine includes the Qt header <${header}>")
        elseif(NOT window AND NOT area STREQUAL "platform")
          if(header MATCHES "^qcustomplot" OR header MATCHES "^QtWidgets" OR header IN_LIST widget_headers)
            set(problem "a logic file includes the window-system header <${header}>")
          endif()
        endif()
      endif()
      if(problem)
        message("${file}: ${problem}: ${line}")
        math(EXPR breaches "${breaches} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

if(breaches GREATER 0)
  message(FATAL_ERROR "${breaches} include(s) break the layering (docs/ARCHITECTURE.md, section 1)")
endif()
message("Layering kept")
