# Copies the two generated tables from FROM to TO, keeping their modification date:
#   cmake -DFROM=<folder> -DTO=<program folder> -P copy_tables.cmake
file(COPY ${FROM}/EdxData1.DBF ${FROM}/EdxData2.DBF DESTINATION ${TO})
