# Install step: the installed kivtop gets a configuration block naming the
# installed manual. KIV_STAMP_TOOL is set by the install code before this.
set(kivtop "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin/kivtop")
if(NOT EXISTS "${kivtop}")
  return()
endif()
string(REPLACE "/" "\\" manual "C:${CMAKE_INSTALL_PREFIX}/share/kiv/manual")
string(REGEX REPLACE "\\\\+" "\\\\" manual "${manual}")
execute_process(COMMAND "${KIV_STAMP_TOOL}" "${kivtop}" top "${manual}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot name ${manual} in ${kivtop}: the prefix is too long for the 64 characters of the help file name")
endif()
message(STATUS "Default help file of ${kivtop}: ${manual}")
