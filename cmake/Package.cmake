# The Debian package: `cmake --build <dir> --target package` (or `make package`) writes it into the build folder.
# The entry offers the program for PDFs and the quillbird scheme without making it the default for either;
# desktop-file-utils' and the icon theme's own triggers refresh their caches, so no maintainer scripts are needed.
include(GNUInstallDirs)

install(TARGETS quillbird-desktop RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/quillbird-desktop.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/tools/icon/app-icon.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME quillbird-desktop.svg)
install(FILES ${PROJECT_SOURCE_DIR}/frontend/public/app-icon.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/512x512/apps RENAME quillbird-desktop.png)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillbird-desktop)
set(CPACK_PACKAGE_VENDOR Quillbird)
set(CPACK_PACKAGE_CONTACT "Quillbird Team <desktop@quillbird.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Fills PDF forms through the Quillbird service")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# xdg-utils: the program registers its scheme and opens links through xdg-mime and xdg-open.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hicolor-icon-theme")
include(CPack)
