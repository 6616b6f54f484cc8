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
# Lines of the long description stay under 80 characters.
set(CPACK_PACKAGE_DESCRIPTION "Quillbird Desktop sends a PDF form to the Quillbird form-filling service
and saves the filled PDF beside the original. Forms can also come from
Google Drive, and filled ones go back to it.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Every preset's package ships the program stripped, the release one included; the package test checks it.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# xdg-utils: the program registers its scheme and opens links through xdg-mime and xdg-open.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hicolor-icon-theme")

# What Debian asks of every package: its copyright file and its change log, compressed with gzip -9n (no name or
# time in the gzip header). The entry is dated at configure time, or by SOURCE_DATE_EPOCH when that is set.
set(QUILLBIRD_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/quillbird-desktop)
string(TIMESTAMP QUILLBIRD_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
execute_process(COMMAND gzip -9nf ${PROJECT_BINARY_DIR}/packaging/changelog COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
    DESTINATION ${QUILLBIRD_DOC_DIR})
include(CPack)
