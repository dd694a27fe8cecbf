# Part of `cmake --install` (see cmake/install.cmake). The entry's Exec and TryExec name the installed command by
# its full path, so a launcher or a browser starts it whether or not the prefix's bin folder is on its PATH.
set(command "${CMAKE_INSTALL_PREFIX}/${VELMORA_BINDIR}/velmora")
# A desktop entry's Exec line and xdg-open split at spaces and take some characters as quoting or expansion.
if(NOT command MATCHES "^[A-Za-z0-9/._+-]+$")
  message(FATAL_ERROR "velmora: a desktop entry cannot name ${command}; choose a prefix of letters, digits and / . _ + -")
endif()
file(READ "${VELMORA_DESKTOP_ENTRY}" entry)
string(REGEX REPLACE "(^|\n)(Exec|TryExec)=velmora" "\\1\\2=${command}" entry "${entry}")
file(WRITE "${VELMORA_STAGING}/velmora.desktop" "${entry}")
set(applications "${CMAKE_INSTALL_PREFIX}/${VELMORA_DATADIR}/applications")
file(INSTALL DESTINATION "$ENV{DESTDIR}${applications}" TYPE FILE FILES "${VELMORA_STAGING}/velmora.desktop")

# The list of what this installation put in place, and of the folders it made, for `make uninstall`.
set(record "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${VELMORA_DATADIR}/velmora/installed-files")
set(folders "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${VELMORA_DATADIR}/velmora/installed-folders")
file(READ "${VELMORA_STAGING}/installed-folders" made)
file(WRITE "${folders}" "${made}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${record}" "${folders}")
list(REMOVE_DUPLICATES CMAKE_INSTALL_MANIFEST_FILES)
list(JOIN CMAKE_INSTALL_MANIFEST_FILES "\n" files)
file(WRITE "${record}" "${files}\n")

# Launchers and xdg-open find the link schemes through the folder's mimeinfo.cache. A staged install (DESTDIR)
# leaves that to the package's own scripts.
find_program(VELMORA_UPDATE_DESKTOP_DATABASE update-desktop-database)
if(VELMORA_UPDATE_DESKTOP_DATABASE AND "$ENV{DESTDIR}" STREQUAL "")
  execute_process(COMMAND ${VELMORA_UPDATE_DESKTOP_DATABASE} -q "${applications}")
endif()
