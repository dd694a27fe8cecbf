# `make install` (cmake --install with a prefix, ~/.local by default): the two programs and their media module,
# the desktop entry with its actions and link schemes, and the icon, where launchers and browsers look for them (the
# string tables are built into the program). The entry is written at install time by
# cmake/install_desktop_entry.cmake, which also brings the desktop database up to date and keeps the list of what
# was installed for `make uninstall`.
include(GNUInstallDirs)
install(CODE "
  set(VELMORA_STAGING \"${PROJECT_BINARY_DIR}/install\")
  set(VELMORA_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
  set(VELMORA_FOLDERS \"${CMAKE_INSTALL_BINDIR};${CMAKE_INSTALL_LIBDIR}/velmora;${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps;${CMAKE_INSTALL_DATADIR}/applications;${CMAKE_INSTALL_DATADIR}/velmora\")
")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/install_folders.cmake)
install(TARGETS velmora velmora-app RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS velmora-media LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/velmora)
install(FILES ${PROJECT_SOURCE_DIR}/resources/velmora.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(CODE "
  set(VELMORA_DESKTOP_ENTRY \"${PROJECT_SOURCE_DIR}/resources/velmora.desktop\")
  set(VELMORA_STAGING \"${PROJECT_BINARY_DIR}/install\")
  set(VELMORA_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(VELMORA_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/install_desktop_entry.cmake)
