# What `cmake --install` puts where, and the Debian package made of it:
#   cmake --build BUILD --target package     (BUILD/kestrava-help_{version}-{build}_amd64.deb)
# The QML module and the assets (root certificates, tray icon) are resources inside the library.
if(WIN32)
    install(TARGETS kestrava_help kestrava_app RUNTIME DESTINATION .)
    return()
endif()

include(GNUInstallDirs)
# The library is the program's own, not a shared one: it sits in a private folder found by RPATH.
set(KESTRAVA_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/kestrava-help)
set_target_properties(kestrava_help PROPERTIES
    INSTALL_RPATH "$ORIGIN/../${KESTRAVA_PRIVATE_LIBDIR}")
install(TARGETS kestrava_help RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS kestrava_app LIBRARY DESTINATION ${KESTRAVA_PRIVATE_LIBDIR} NAMELINK_SKIP)

set(linux_dir ${PROJECT_SOURCE_DIR}/packaging/linux)
install(FILES ${linux_dir}/kestrava-help.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${linux_dir}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
# Every session starts the client hidden in the tray; a user switches it off with a same-named
# entry carrying Hidden=true in their own autostart folder.
install(FILES ${linux_dir}/kestrava-help-autostart.desktop
    DESTINATION /etc/xdg/autostart RENAME kestrava-help.desktop)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrava-help)
set(CPACK_PACKAGE_VENDOR Kestrava)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Support chat client for point-of-sale computers")
set(CPACK_PACKAGE_DESCRIPTION
    "Kestrava Help pairs the register with the support server and keeps an offline-first chat with support in the tray.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KESTRAVA_BUILD_NUMBER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Kestrava support team")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
# The autostart entry is the administrator's to edit or delete: dpkg keeps their change.
file(WRITE ${CMAKE_BINARY_DIR}/packaging/conffiles "/etc/xdg/autostart/kestrava-help.desktop\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/packaging/conffiles)
# Libraries the binaries link come from dpkg-shlibdeps; what Qt loads at run time (the QML
# modules the screens import, the WebP and TIFF image plugins) and a font
# with Cyrillic letters it cannot see.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)
string(JOIN ", " CPACK_DEBIAN_PACKAGE_DEPENDS
    qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
    qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtquick-dialogs
    qml6-module-qtquick-shapes qml6-module-qtqml qml6-module-qtqml-models
    qml6-module-qtqml-workerscript qml6-module-qt-labs-platform
    # The built-in file dialog, used where the desktop offers no native one, lists folders with it.
    qml6-module-qt-labs-folderlistmodel
    qt6-image-formats-plugins fonts-dejavu-core)
include(CPack)
