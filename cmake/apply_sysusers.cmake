# SPDX-License-Identifier: MIT
# Run by cmake --install after the sysusers.d entry is in place: creates the
# board's account on this machine when installing as root without DESTDIR
# (a staged install, such as a package's, leaves that to its own scripts);
# otherwise it prints the one command that does it.
set(quoxel_sysusers "${CMAKE_INSTALL_PREFIX}/lib/sysusers.d/quoxel.conf")
find_program(quoxel_systemd_sysusers systemd-sysusers)
execute_process(COMMAND id -u OUTPUT_VARIABLE quoxel_uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if("$ENV{DESTDIR}" STREQUAL "" AND quoxel_systemd_sysusers AND quoxel_uid STREQUAL "0")
  execute_process(COMMAND "${quoxel_systemd_sysusers}" "${quoxel_sysusers}" RESULT_VARIABLE quoxel_result)
  if(NOT quoxel_result EQUAL 0)
    message(FATAL_ERROR "systemd-sysusers ${quoxel_sysusers} failed: the account bbs was not created")
  endif()
  message(STATUS "The account bbs is in place (systemd-sysusers ${quoxel_sysusers})")
else()
  message(STATUS "To create the account bbs, run as root: systemd-sysusers ${quoxel_sysusers}")
endif()
