# The Debian package: `cpack -G DEB` in the build folder (scripts/package.sh
# does it in one command) makes halvora_<version>_<arch>.deb.
#
# The package holds the program folder /opt/halvora (the programs with their
# Language.ini and HELP/, as the ordinary install rules lay them out) and, in
# the install component "system", what a system-wide install adds around it:
# the commands in /usr/bin, the desktop's menu entries and icons, the AppStream
# metadata, the manual pages and the package's documents (packaging/). A plain
# `cmake --install build --prefix <folder>` installs the program folder alone.
#
# The programs find Language.ini and HELP/ next to the file they really are,
# so the /usr/bin links work without any path written into them.

set(HALVORA_PACKAGE_FOLDER "/opt/halvora")
# The site's settings block, kept by upgrades (see packaging/CMakeLists.txt).
set(HALVORA_SITE_SETTINGS "/etc/halvora/settings.ini")

# The programs the package delivers; the Administrator joins once it is built.
set(HALVORA_PACKAGE_PROGRAMS halvora halvora-starter)
if(TARGET halvora-admin)
  list(APPEND HALVORA_PACKAGE_PROGRAMS halvora-admin)
endif()
# Those of them that the desktop's menu shows (the runtime is started with a
# script, by the Starter or at logon, never from the menu).
set(HALVORA_MENU_PROGRAMS ${HALVORA_PACKAGE_PROGRAMS})
list(REMOVE_ITEM HALVORA_MENU_PROGRAMS halvora)

add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/../packaging ${CMAKE_BINARY_DIR}/packaging)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME halvora)
set(CPACK_PACKAGE_VENDOR "Halvora")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Halvora support <${HALVORA_CONTACT_ADDRESS}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "office workstation backup to a network share")
set(CPACK_STRIP_FILES TRUE)
set(CPACK_THREADS 0)

# Everything is laid out from the root: the program folder's install rules
# (component "Unspecified") below /opt/halvora, the component "system" below /.
set(CPACK_PACKAGING_INSTALL_PREFIX "/")
set(CPACK_INSTALL_CMAKE_PROJECTS
  "${CMAKE_BINARY_DIR};${PROJECT_NAME};Unspecified;${HALVORA_PACKAGE_FOLDER}"
  "${CMAKE_BINARY_DIR};${PROJECT_NAME};system;/")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${HALVORA_WEB_ADDRESS})
# The summary above is the first line of the control file's description,
# this its extended text ("." stands for an empty line).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Halvora backs up the folders of an office's workstations to a network
share. The backup runtime (halvora) reads a backup script, copies new and
changed files under a small progress window, mirrors deletions for
synchronising jobs, writes job logs, a totals file and status flag files,
and can power the computer off afterwards. The Starter (halvora-starter)
lets a workstation user pick one of the scripts this computer may run.")
if(TARGET halvora-admin)
  string(APPEND CPACK_DEBIAN_PACKAGE_DESCRIPTION "
The Administrator (halvora-admin) writes the backup scripts, the logon
launcher files and the settings block.")
endif()
string(APPEND CPACK_DEBIAN_PACKAGE_DESCRIPTION "
.
The programs, their texts (Language.ini) and the help pages live in
${HALVORA_PACKAGE_FOLDER}; the site's settings in ${HALVORA_SITE_SETTINGS}.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# xdg-open shows the help pages; the Qt platform plugins draw the windows
# (libqt6gui6 only recommends them); libsmbclient reaches shares without a
# mount and is loaded only then, so the library scan cannot see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils, qt6-qpa-plugins, libsmbclient")
# The site's settings are a conffile; the maintainer scripts move the
# settings of an upgraded 1.5 there and clean up on a purge.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${CMAKE_BINARY_DIR}/packaging/conffiles
  ${CMAKE_BINARY_DIR}/packaging/maintainer/preinst
  ${CMAKE_BINARY_DIR}/packaging/maintainer/postinst
  ${CMAKE_BINARY_DIR}/packaging/maintainer/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

# The same source gives the same package bytes: every time in the package is
# the time of the last commit (packaging/source_date.cmake.in, read by cpack).
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/packaging/source_date.cmake)

include(CPack)
