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

# The documents Debian expects of every package. The changelog and the manual
# page are compressed with gzip -9n: no name and no time stamp in the header,
# so the same sources make the same package.
set(package_docs "${PROJECT_BINARY_DIR}/packaging/doc")
configure_file("${CMAKE_CURRENT_LIST_DIR}/linux/copyright.in" "${package_docs}/copyright" @ONLY)
install(FILES "${package_docs}/copyright" DESTINATION share/doc/veloriant-desktop)

find_program(GZIP_EXECUTABLE gzip REQUIRED)
set(gzipped_docs "")
foreach(doc IN ITEMS "changelog=share/doc/veloriant-desktop" "veloriant-desktop.1=share/man/man1")
  string(REPLACE "=" ";" doc "${doc}")
  list(GET doc 0 name)
  list(GET doc 1 destination)
  configure_file("${CMAKE_CURRENT_LIST_DIR}/linux/${name}.in" "${package_docs}/${name}" @ONLY)
  add_custom_command(OUTPUT "${package_docs}/${name}.gz"
    COMMAND "${GZIP_EXECUTABLE}" -9nkf "${package_docs}/${name}"
    DEPENDS "${package_docs}/${name}"
    VERBATIM)
  install(FILES "${package_docs}/${name}.gz" DESTINATION "${destination}")
  list(APPEND gzipped_docs "${package_docs}/${name}.gz")
endforeach()
add_custom_target(package_docs ALL DEPENDS ${gzipped_docs})

configure_file("${CMAKE_CURRENT_LIST_DIR}/macos/Info.plist.in" "${PROJECT_BINARY_DIR}/packaging/Info.plist" @ONLY)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME "veloriant-desktop")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Veloriant AI")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Veloriant desktop app")
set(CPACK_PACKAGE_DESCRIPTION
    "The desktop edition of the Veloriant AI web application: one window that
shows the web application and adds what a browser tab cannot do by itself.
It links the page to ProPresenter on this machine or on the local network,
delivering the current and next slide text and the link's status to the page
as they change, relays ProPresenter's REST interface, and saves the images
that the page makes, such as QR codes, through the system's save dialog.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VELORIANT_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# Dependencies come from the libraries the executable links (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Spelling is checked with the hunspell dictionaries of the user's languages;
# without one installed, text fields are not checked.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hunspell-en-us | hunspell-dictionary")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
