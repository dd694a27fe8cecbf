# A check run as a test: no source under src/ makes a QSettings of its own, neither with Qt's default file (the
# organisation and application names, which is how settings ended up in a folder of their own beside the
# device's settings) nor with a file of its own (Qt opens that file and its lock by path at every save and at
# quit, so a FIFO put there holds the program). Settings stores come from the composition root through
# constructors, and every one is a SettingsFile (platform/settings_file.cpp), which reads and writes its file
# itself. Usage: cmake -DSOURCE_DIR=<src> -P settings_handed_down.cmake
# With -DLINES=<file>, the check reads that file's lines as one source instead (the check's own test).
if(LINES)
  set(sources "${LINES}")
else()
  file(GLOB_RECURSE sources "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.h")
  list(FILTER sources EXCLUDE REGEX "/platform/settings_file\\.cpp$")
endif()
set(found "")
foreach(source ${sources})
  file(STRINGS "${source}" lines REGEX "QSettings")
  foreach(line ${lines})
    # QSettings(...) as a value, `QSettings name;`, `QSettings name(...)` or `QSettings name{...}`,
    # make_unique/shared<QSettings>(...), new QSettings.
    if(line MATCHES "(public|protected|private)[ \t]+QSettings[ \t]*\\{")
      continue()  # a class made on it, not one made
    endif()
    if(line MATCHES "(^|[^:A-Za-z0-9_&*<])QSettings[ \t]*[({]"
       OR line MATCHES "(^|[^:A-Za-z0-9_&*<])QSettings[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*(;|\\(|\\{)"
       OR line MATCHES "make_(unique|shared)<QSettings>"
       OR line MATCHES "new[ \t]+QSettings([^A-Za-z0-9_]|$)")
      if(LINES)
        set(shown "${source}")
      else()
        file(RELATIVE_PATH shown "${SOURCE_DIR}/.." "${source}")
      endif()
      string(STRIP "${line}" line)
      string(APPEND found "\n  ${shown}: ${line}")
    endif()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "QSettings made here instead of the settings files handed down:${found}")
endif()
message(STATUS "no QSettings of its own under ${SOURCE_DIR}${LINES}")
