# Packages: a Debian package for Linux (cpack -G DEB in the build folder), and
# the macOS bundle's property list with this build's identifier.

install(FILES "${CMAKE_CURRENT_LIST_DIR}/linux/veloriant-desktop.desktop" DESTINATION share/applications)
foreach(icon IN ITEMS "32x32=32x32.png" "128x128=128x128.png" "256x256=128x128@2x.png")
  string(REPLACE "=" ";" icon "${icon}")
  list(GET icon 0 size)
  list(GET icon 1 file)
  install(FILES "${PROJECT_SOURCE_DIR}/icons/${file}"
          DESTINATION "share/icons/hicolor/${size}/apps"
          RENAME veloriant-desktop.png)
endforeach()

configure_file("${CMAKE_CURRENT_LIST_DIR}/macos/Info.plist.in" "${PROJECT_BINARY_DIR}/packaging/Info.plist" @ONLY)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME "veloriant-desktop")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Veloriant AI")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Veloriant desktop app")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Veloriant AI")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libwebkit2gtk-4.1-0, libgtk-3-0")
include(CPack)
