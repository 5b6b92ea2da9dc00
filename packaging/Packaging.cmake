# Installation layout and the Debian package (scripts/package.sh builds it with CPack).
#
#   /usr/bin                      velmarond, velmarond-cli
#   /usr/share/velmarond          the delivered files (copied into each user's program folder)
#   /usr/share/applications       desktop entry;  /usr/share/icons/hicolor  icons
#   /usr/share/metainfo           AppStream metadata;  /usr/share/man/man1  manual pages
#   /usr/lib/systemd/user         example user units for the fetch and the morning reports
#   /usr/share/doc/velmarond      copyright, changelog

# The package holds the programs only: installing must not build the tests first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(pkg ${CMAKE_SOURCE_DIR}/packaging)
set(gen ${CMAKE_BINARY_DIR}/packaging)
set(appid org.velmarond.Velmarond)

install(TARGETS velmarond velmarond-cli RUNTIME DESTINATION bin)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/ DESTINATION share/velmarond
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
        PATTERN "README.md" EXCLUDE)

install(FILES ${pkg}/${appid}.desktop DESTINATION share/applications)
install(FILES ${pkg}/icons/velmarond.svg DESTINATION share/icons/hicolor/scalable/apps)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${pkg}/icons/velmarond-${size}.png DESTINATION share/icons/hicolor/${size}x${size}/apps
          RENAME velmarond.png)
endforeach()
configure_file(${pkg}/${appid}.metainfo.xml ${gen}/${appid}.metainfo.xml @ONLY)
install(FILES ${gen}/${appid}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${pkg}/systemd/velmarond-fetch.service ${pkg}/systemd/velmarond-fetch.timer
              ${pkg}/systemd/velmarond-reports.service ${pkg}/systemd/velmarond-reports.timer
        DESTINATION lib/systemd/user)

# Manual pages and the changelog carry the version and are compressed as Debian wants them
# (gzip -9 without a time stamp, so the package is the same from one build to the next).
find_program(GZIP_PROGRAM gzip REQUIRED)
set(compressed)
foreach(src man/velmarond.1 man/velmarond-cli.1 changelog)
  get_filename_component(name ${src} NAME)
  configure_file(${pkg}/${src} ${gen}/${name} @ONLY)
  add_custom_command(OUTPUT ${gen}/${name}.gz
    COMMAND ${GZIP_PROGRAM} -9nfk ${gen}/${name}
    DEPENDS ${pkg}/${src} ${gen}/${name}
    COMMENT "Compressing ${name}")
  list(APPEND compressed ${gen}/${name}.gz)
endforeach()
add_custom_target(package_files ALL DEPENDS ${compressed})
install(FILES ${gen}/velmarond.1.gz ${gen}/velmarond-cli.1.gz DESTINATION share/man/man1)
install(FILES ${gen}/changelog.gz ${pkg}/copyright DESTINATION share/doc/velmarond)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmarond)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Velmarond developers <maintainers@velmarond.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "patrol monitoring for a site's security office")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://velmarond.example/")
# The synopsis is the summary above; CPack indents these lines and marks the empty one.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Velmarond reads the hand-held patrol readers on their communication box over a
serial line, stores the readings in a MariaDB or MySQL database, turns them
into rounds, events and impacts, keeps tours, checkpoints and patrol staff,
and prints the reports a security office is asked for as PDF and .xlsx.

The command-line tool velmarond-cli runs the fetch and the reports without
windows; example systemd user timers for both are included.")
# The libraries the programs link are found by dpkg-shlibdeps; what Qt loads at run time
# (the MySQL driver, the platform plugins) is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-mysql, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "mariadb-server")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/package)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
