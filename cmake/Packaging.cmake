# Install layout (GNUInstallDirs) and the Debian package: `cpack -G DEB` in the build directory.
# The program's binary is installed by src/app; this file adds the launcher, the icon, the metainfo and the
# file type, all named by the one application id below.
include(GNUInstallDirs)

set(TIMESHEET_APP_ID io.github.timesheet.Timesheet)

# strip keeps the compiler's .comment section, which Debian's packages drop from their binaries.
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:timesheet_app>\"
        COMMAND_ERROR_IS_FATAL ANY)
endif()")
install(FILES data/${TIMESHEET_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/${TIMESHEET_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES data/${TIMESHEET_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The timesheet file's type, which the launcher's MimeType names; dpkg's trigger of shared-mime-info
# rebuilds the database, so the package needs no maintainer script.
install(FILES data/${TIMESHEET_APP_ID}.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)

# The project's public addresses, as the application id names them (the metainfo holds the same).
set(TIMESHEET_HOMEPAGE_URL "https://github.com/timesheet/timesheet")
set(TIMESHEET_BUGS_URL "${TIMESHEET_HOMEPAGE_URL}/issues")

# The Debian changelog's latest entry dates the manual pages, so a rebuild gives the same bytes.
file(STRINGS data/debian/changelog TIMESHEET_CHANGELOG_TRAILER REGEX "^ -- " LIMIT_COUNT 1)
string(REGEX MATCH "[0-9]+ [A-Z][a-z][a-z] [0-9][0-9][0-9][0-9]" TIMESHEET_CHANGELOG_DATE "${TIMESHEET_CHANGELOG_TRAILER}")
execute_process(COMMAND date -u -d "${TIMESHEET_CHANGELOG_DATE}" +%Y-%m-%d
                OUTPUT_VARIABLE TIMESHEET_MAN_DATE OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

# Manual pages (English, and Russian under man/ru), the Debian changelog and the upstream one, all
# compressed as Debian wants them: gzip -9, no name or time stamp inside.
set(timesheet_docs_dir ${PROJECT_BINARY_DIR}/docs)
configure_file(doc/timesheet.1.in ${PROJECT_BINARY_DIR}/doc/timesheet.1 @ONLY)
configure_file(doc/timesheet.ru.1.in ${PROJECT_BINARY_DIR}/doc/timesheet.ru.1 @ONLY)
set(timesheet_compressed)
foreach(pair "en/timesheet.1|${PROJECT_BINARY_DIR}/doc/timesheet.1"
             "ru/timesheet.1|${PROJECT_BINARY_DIR}/doc/timesheet.ru.1"
             "changelog.Debian|${PROJECT_SOURCE_DIR}/data/debian/changelog"
             "changelog|${PROJECT_SOURCE_DIR}/CHANGELOG.md")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 name)
    list(GET pair 1 source)
    set(output ${timesheet_docs_dir}/${name}.gz)
    add_custom_command(OUTPUT ${output}
                       COMMAND ${CMAKE_COMMAND} -E copy ${source} ${timesheet_docs_dir}/${name}
                       COMMAND gzip -9nf ${timesheet_docs_dir}/${name}
                       DEPENDS ${source}
                       COMMENT "Compressing ${name}"
                       VERBATIM)
    list(APPEND timesheet_compressed ${output})
endforeach()
add_custom_target(timesheet_docs ALL DEPENDS ${timesheet_compressed})

set(timesheet_doc_dest ${CMAKE_INSTALL_DATADIR}/doc/timesheet)
install(FILES ${timesheet_docs_dir}/en/timesheet.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${timesheet_docs_dir}/ru/timesheet.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/ru/man1)
install(FILES data/debian/copyright ${timesheet_docs_dir}/changelog.Debian.gz ${timesheet_docs_dir}/changelog.gz
        DESTINATION ${timesheet_doc_dest})
install(FILES data/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME timesheet)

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
set(CPACK_PACKAGE_HOMEPAGE_URL "${TIMESHEET_HOMEPAGE_URL}")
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
