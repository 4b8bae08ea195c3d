# The generated tables copied from ORVANE_TABLES_FROM (another build of the same sources)
# instead of building and running the generator: the target orvane_tables puts the two
# tables into the program folder with their modification date, as the generator leaves them.
foreach(table EdxData1.DBF EdxData2.DBF)
  if(NOT EXISTS ${ORVANE_TABLES_FROM}/${table})
    message(FATAL_ERROR "ORVANE_TABLES_FROM: ${ORVANE_TABLES_FROM}/${table} is missing")
  endif()
endforeach()
set(ORVANE_TABLES_STAMP ${CMAKE_BINARY_DIR}/data/orvane_tables.stamp)
add_custom_command(
  OUTPUT ${ORVANE_TABLES_STAMP}
  BYPRODUCTS ${ORVANE_BIN_DIR}/EdxData1.DBF ${ORVANE_BIN_DIR}/EdxData2.DBF
  COMMAND ${CMAKE_COMMAND} -DFROM=${ORVANE_TABLES_FROM} -DTO=${ORVANE_BIN_DIR}
          -P ${CMAKE_CURRENT_LIST_DIR}/copy_tables.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${ORVANE_TABLES_STAMP}
  DEPENDS ${ORVANE_TABLES_FROM}/EdxData1.DBF ${ORVANE_TABLES_FROM}/EdxData2.DBF
  COMMENT "Copying the atomic-data tables from ${ORVANE_TABLES_FROM}"
  VERBATIM)
add_custom_target(orvane_tables ALL DEPENDS ${ORVANE_TABLES_STAMP})
