# Part of `cmake --install`, before anything is put in place: the folders the installation is about to make (those
# that do not exist yet, up to the first that does), kept beside the list of installed files so that
# `make uninstall` takes away the folders it made, once empty, and no other. A later installation over this one
# keeps the folders the first one made.
set(prefix "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(record "${prefix}/${VELMORA_DATADIR}/velmora/installed-folders")
set(made)
if(EXISTS "${record}")
  file(STRINGS "${record}" made)
endif()
foreach(folder ${VELMORA_FOLDERS})
  set(path "${prefix}/${folder}")
  while(NOT IS_DIRECTORY "${path}" AND NOT path STREQUAL "/" AND NOT path STREQUAL "")
    list(APPEND made "${path}")
    get_filename_component(path "${path}" DIRECTORY)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES made)
list(JOIN made "\n" lines)
file(WRITE "${VELMORA_STAGING}/installed-folders" "${lines}\n")
