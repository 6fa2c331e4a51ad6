# Install layout (GNUInstallDirs) and the Debian package: `cpack -G DEB` in the build directory.
# The program's binary is installed by src/app; this file adds the launcher, the icon and the metainfo,
# all named by the one application id below.
include(GNUInstallDirs)

set(TIMESHEET_APP_ID io.github.timesheet.Timesheet)

install(FILES data/${TIMESHEET_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/${TIMESHEET_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES data/${TIMESHEET_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME timesheet)
set(CPACK_PACKAGE_VENDOR "Timesheet developers")
set(CPACK_PACKAGE_CONTACT "Timesheet developers <timesheet@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "hourly-pay timesheet (Russian interface)")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "A table of work records (worker, start, end) with the hours and pay of every"
    "record at an hourly rate, and the list of weekend records at double pay."
    "Timesheets are saved as files of 64-byte records; both tables can be printed."
    "The interface is in Russian; dates, times and numbers follow the user's"
    "regional settings.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://github.com/timesheet/timesheet")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# Depends comes from the libraries the binary links (dpkg-shlibdeps, from dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Tahoma's metric twin for the window's font, and Qt's own Russian texts for the dialogs' buttons.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wine, qt6-translations-l10n")

include(CPack)
