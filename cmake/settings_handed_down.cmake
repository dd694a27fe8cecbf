# A check run as a test: no source under src/ makes a QSettings of its own with Qt's default file (the
# organisation and application names), which is how settings ended up in a folder of their own beside the
# device's settings. Settings stores come from the composition root through constructors.
# Usage: cmake -DSOURCE_DIR=<src> -P settings_handed_down.cmake
file(GLOB_RECURSE sources "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.h")
set(found "")
foreach(source ${sources})
  file(STRINGS "${source}" lines REGEX "QSettings")
  foreach(line ${lines})
    # QSettings() as a value, `QSettings name;` or `QSettings name{};`, make_unique/shared<QSettings>(), new QSettings.
    if(line MATCHES "QSettings[ \t]*\\([ \t]*\\)"
       OR line MATCHES "(^|[^:A-Za-z0-9_&*<])QSettings[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*(;|\\{[ \t]*\\})"
       OR line MATCHES "make_(unique|shared)<QSettings>[ \t]*\\([ \t]*\\)"
       OR line MATCHES "new[ \t]+QSettings[ \t]*(;|\\([ \t]*\\)|\\((this|parent)\\))")
      file(RELATIVE_PATH shown "${SOURCE_DIR}/.." "${source}")
      string(STRIP "${line}" line)
      string(APPEND found "\n  ${shown}: ${line}")
    endif()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "QSettings made with Qt's default file instead of the settings handed down:${found}")
endif()
message(STATUS "no QSettings with Qt's default file under ${SOURCE_DIR}")
