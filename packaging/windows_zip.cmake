# The Windows zip (cross build): pll-ctl.exe, pll-panel.exe where this build has it, the README that
# says where SiUSBXp.dll goes, and the licence, in one folder pll-panel-<version>-win64/. The programs
# link their runtimes statically, so nothing else goes with them; the vendor's DLL is not ours to ship.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(bits win64)
else()
  set(bits win32)
endif()
install(TARGETS pll-ctl RUNTIME DESTINATION . COMPONENT programs)
if(TARGET pll-panel)
  install(TARGETS pll-panel RUNTIME DESTINATION . COMPONENT programs)
endif()
# Notepad and every Windows tool read CR LF.
configure_file(windows/README-Windows.txt ${generated}/README-Windows.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${generated}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${generated}/README-Windows.txt ${generated}/LICENSE.txt DESTINATION . COMPONENT programs)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME pll-panel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME pll-panel-${PROJECT_VERSION}-${bits})
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL programs)
set(CPACK_STRIP_FILES ON)
include(CPack)
