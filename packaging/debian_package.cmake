# The Debian package, made by CPack's DEB generator from the install rules: one package with every
# component, its library dependencies computed from the binaries by dpkg-shlibdeps.
find_program(PLL_DPKG dpkg)
if(NOT PLL_DPKG)
  return()
endif()
execute_process(COMMAND ${PLL_DPKG} --print-architecture OUTPUT_VARIABLE arch OUTPUT_STRIP_TRAILING_WHITESPACE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pll-panel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL programs)
if(TARGET pll5712)
  list(APPEND CPACK_COMPONENTS_ALL python)
endif()
set(CPACK_DEBIAN_PACKAGE_NAME pll-panel)
set(CPACK_DEBIAN_FILE_NAME pll-panel_${PROJECT_VERSION}_${arch}.deb)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${arch})
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PLL_DEB_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "control utility for the 5712VCh6R PLL synthesizer evaluation board")
# CPack puts the summary first and indents these lines itself; an empty line separates paragraphs.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "The engineer types frequencies and picks options in one window (Russian
interface); the program turns them into the chip's 24-bit register words and
sends them to the board's microcontroller over USB. Without a board it runs
against a simulated board.

The package holds the window (pll-panel), the command line (pll-ctl) with its
bash completion, the Python module pll5712, and a udev rule that gives the
user at the seat access to the board's USB device. The USB vendor library
(USBXpress, libSiUSBXp.so) is not included and must be installed separately.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${PLL_PYTHON_DEPENDS}")
# The window draws its captions in Tahoma, which Debian packages in fonts-wine; without it the window
# falls back to another sans-serif font and still works. Qt's own Russian texts (context menus of the
# boxes, the message boxes' buttons) come from qt6-translations-l10n; without it they stay English.
if(TARGET pll-panel)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wine, qt6-translations-l10n")
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/postinst
                                       ${CMAKE_CURRENT_LIST_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
