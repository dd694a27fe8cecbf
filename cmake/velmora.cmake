# Headers nearly every source of a library includes: compiled once per library target (precompiled).
# The Qt modules a library links decide which Qt headers go in, so no lower layer sees Qt Gui or Widgets.
set(VELMORA_PCH_STD <algorithm> <array> <cmath> <cstdint> <exception> <functional> <map> <memory> <mutex>
    <optional> <set> <stdexcept> <string> <type_traits> <unordered_map> <utility> <variant> <vector>)
set(VELMORA_PCH_CORE <QByteArray> <QDateTime> <QHash> <QList> <QMap> <QObject> <QSet> <QString> <QStringList>
    <QVariant>)
set(VELMORA_PCH_WIDGETS <QApplication> <QBoxLayout> <QEvent> <QLabel> <QMenu> <QPainter> <QPointer> <QPushButton>
    <QToolButton> <QWidget>)

# A library with fewer sources than this gains less from a precompiled header than the header costs.
set(VELMORA_PCH_MIN_SOURCES 4)

# velmora_library(<folder> SOURCES ... LIBS ...): the library target velmora_<folder>.
function(velmora_library folder)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(velmora_${folder} STATIC ${ARG_SOURCES})
  target_include_directories(velmora_${folder} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(velmora_${folder} PUBLIC ${ARG_LIBS})
  set(compiled ${ARG_SOURCES})
  list(FILTER compiled INCLUDE REGEX "\\.cpp$")
  list(LENGTH compiled count)
  if(VELMORA_PCH AND count GREATER_EQUAL VELMORA_PCH_MIN_SOURCES)
    set(headers ${VELMORA_PCH_STD} ${VELMORA_PCH_CORE})
    if(Qt6::Widgets IN_LIST ARG_LIBS)
      list(APPEND headers ${VELMORA_PCH_WIDGETS})
    endif()
    target_precompile_headers(velmora_${folder} PRIVATE ${headers})
  endif()
endfunction()

# The exit code of a test program some of whose cases could not run (tests/support/test_main.cpp says why).
set(VELMORA_NOT_RUN_EXIT_CODE 77)

# velmora_test(<name> SOURCES ... LIBS ...): the tests of <name>'s sources, run by CTest as the test <name>.
# The tests of one folder are compiled and linked as one executable, tests_<folder>, made once the folder's
# CMakeLists.txt is done (so its sources are compiled together in unity batches); each test <name> runs it with a
# filter for the test suites of its sources. <name> is an interface library the executable links: what a test
# needs beyond LIBS is given to it with INTERFACE (target_compile_definitions(<name> INTERFACE ...),
# target_include_directories, add_dependencies; AUTOMOC ON on any <name> turns it on for the executable).
function(velmora_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(program tests_${folder})
  add_library(${name} INTERFACE)
  target_link_libraries(${name} INTERFACE ${ARG_LIBS} velmora_test_support GTest::gtest GTest::gmock)

  # The suites the sources define: TEST(Suite, ...), TEST_F, TEST_P, TYPED_TEST and their instances.
  set(filters)
  set(sources)
  foreach(source ${ARG_SOURCES})
    get_filename_component(path ${source} ABSOLUTE)
    list(APPEND sources ${path})
    if(NOT path MATCHES "\\.cpp$")
      continue()
    endif()
    file(STRINGS ${path} lines REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\([ \t]*[A-Za-z_][A-Za-z0-9_]*")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*[A-Z_]+\\([ \t]*([A-Za-z_][A-Za-z0-9_]*).*$" "\\1" suite "${line}")
      list(APPEND filters "${suite}.*" "*/${suite}.*" "${suite}/*")
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES filters)
  set(arguments)
  if(filters)
    list(JOIN filters ":" filter)
    set(arguments --gtest_filter=${filter})
  else()
    message(WARNING "velmora_test(${name}): no test suites found in its sources; the test runs all of ${program}")
  endif()
  add_test(NAME ${name} COMMAND ${program} ${arguments})
  # A program whose cases could not all run (one skipped, none failed) ends with this code: reported as not run,
  # never as passed (tests/support/test_main.cpp).
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=UTC" TIMEOUT 600
                       SKIP_RETURN_CODE ${VELMORA_NOT_RUN_EXIT_CODE})
  set_property(GLOBAL PROPERTY VELMORA_TEST_PROGRAM_${name} ${program})
  set_property(GLOBAL PROPERTY VELMORA_TEST_ARGUMENTS_${name} ${arguments})

  get_property(members DIRECTORY PROPERTY VELMORA_TEST_MEMBERS)
  if(NOT members)
    # A deferred call reads its arguments when it runs: the name is written into it now.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _velmora_test_program [[${program}]])")
  endif()
  set_property(DIRECTORY APPEND PROPERTY VELMORA_TEST_MEMBERS ${name})
  set_property(DIRECTORY APPEND PROPERTY VELMORA_TEST_SOURCES ${sources})
endfunction()

# velmora_test_unprivileged(<name>...): each test <name> (made by velmora_test) runs a second time as the test
# <name>_unprivileged, through scripts/unprivileged: run by root, that drops every capability first, so the test and
# every program it starts meet file modes and owners as an ordinary user does (root reads a file of mode 0200, for
# one). Run by an ordinary user it is the same run again. Call it after the test's own properties are set: the twin
# takes them over.
function(velmora_test_unprivileged)
  foreach(name ${ARGN})
    get_property(program GLOBAL PROPERTY VELMORA_TEST_PROGRAM_${name})
    if(NOT program)
      message(FATAL_ERROR "velmora_test_unprivileged(${name}): no test ${name} made by velmora_test")
    endif()
    get_property(arguments GLOBAL PROPERTY VELMORA_TEST_ARGUMENTS_${name})
    add_test(NAME ${name}_unprivileged
             COMMAND ${PROJECT_SOURCE_DIR}/scripts/unprivileged $<TARGET_FILE:${program}> ${arguments})
    foreach(property ENVIRONMENT TIMEOUT LABELS RESOURCE_LOCK RUN_SERIAL PROCESSORS SKIP_RETURN_CODE)
      get_test_property(${name} ${property} value)
      if(value)
        set_tests_properties(${name}_unprivileged PROPERTIES ${property} "${value}")
      endif()
    endforeach()
  endforeach()
endfunction()

# The executable of one folder's tests (called when the folder's CMakeLists.txt is done).
function(_velmora_test_program program)
  get_property(members DIRECTORY PROPERTY VELMORA_TEST_MEMBERS)
  get_property(sources DIRECTORY PROPERTY VELMORA_TEST_SOURCES)
  add_executable(${program} ${sources})
  target_link_libraries(${program} PRIVATE ${members} velmora_test_main)
  foreach(member ${members})
    get_target_property(automoc ${member} AUTOMOC)
    if(automoc)
      set_target_properties(${program} PROPERTIES AUTOMOC ON)
    endif()
  endforeach()
  if(VELMORA_PCH)
    target_precompile_headers(${program} REUSE_FROM velmora_test_pch)
  endif()
endfunction()

# velmora_fuzz_target(<name> SOURCE <file> LIBS ...):
# the entry point LLVMFuzzerTestOneInput in <file> is built twice: as a libFuzzer binary when
# VELMORA_FUZZ is on (clang), and always as a regression test that replays the folder corpus/<name>/
# beside the calling CMakeLists.txt.
function(velmora_fuzz_target name)
  cmake_parse_arguments(ARG "" "SOURCE" "LIBS" ${ARGN})
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  if(VELMORA_TESTS)
    add_executable(fuzz_replay_${name} ${ARG_SOURCE} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    target_link_libraries(fuzz_replay_${name} PRIVATE ${ARG_LIBS})
    add_test(NAME fuzz_replay_${name} COMMAND fuzz_replay_${name} ${corpus})
    set_tests_properties(fuzz_replay_${name} PROPERTIES ENVIRONMENT "TZ=UTC" TIMEOUT 600)
    get_filename_component(source ${ARG_SOURCE} ABSOLUTE)
    set_property(GLOBAL APPEND PROPERTY VELMORA_FUZZ_SOURCES "fuzz_replay_${name}|${source}")
    set_property(GLOBAL APPEND PROPERTY VELMORA_FUZZ_LIBS ${ARG_LIBS})
  endif()
  if(VELMORA_FUZZ)
    add_executable(fuzz_${name} ${ARG_SOURCE})
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(fuzz_${name} PRIVATE ${ARG_LIBS})
    add_dependencies(fuzz_targets fuzz_${name})
  endif()
endfunction()

# The libraries of ours that `target` links, itself included, directly or through others.
function(_velmora_linked_libraries target out)
  set(found ${${out}})
  if(NOT TARGET ${target} OR ${target} IN_LIST found OR NOT target MATCHES "^velmora_")
    return()
  endif()
  list(APPEND found ${target})
  get_target_property(links ${target} LINK_LIBRARIES)
  if(links)
    foreach(link ${links})
      _velmora_linked_libraries(${link} found)
    endforeach()
  endif()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# One stamp that says: `sources` compile with clang++ as one translation unit `name`, with the include folders and
# definitions of `target` (front end only: the check is about what clang++ accepts, and the objects were thrown
# away anyway). The sources are grouped as the unity build groups them, so the check parses the headers once per
# batch as the build does. Rerun by Ninja when a source or a header it reads changes; goes through ccache.
function(_velmora_clang_check target name out)
  set(sources ${ARGN})
  set(unit ${CMAKE_BINARY_DIR}/clang-check/${name}.cpp)
  set(content "// The sources checked together with clang++ (generated).\n")
  foreach(source ${sources})
    string(APPEND content "#include \"${source}\"\n")
  endforeach()
  file(CONFIGURE OUTPUT ${unit} CONTENT "${content}" @ONLY)
  set(stamp ${unit}.stamp)
  get_target_property(binary ${target} BINARY_DIR)
  # The system folder itself stays out of the -I list: it would come before the standard library's wrappers.
  set(includes "$<REMOVE_DUPLICATES:$<FILTER:$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>,EXCLUDE,^/usr/include/?$>>")
  set(definitions "$<REMOVE_DUPLICATES:$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>>")
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${launcher} ${VELMORA_CLANG} -std=c++20 -fsyntax-only -w
            "-I$<JOIN:${includes},;-I>" "-I${binary}/${target}_autogen/include"
            "$<$<BOOL:${definitions}>:-D$<JOIN:${definitions},;-D>>"
            -MD -MT ${stamp} -MF ${stamp}.d ${unit}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${unit} ${sources}
    DEPFILE ${stamp}.d
    COMMAND_EXPAND_LISTS
    COMMENT "clang++ check of ${name}"
    VERBATIM)
  set(${out} ${${out}} ${stamp} PARENT_SCOPE)
endfunction()

# The fuzz build uses clang++; the ordinary build may not. So that the fuzz build keeps compiling, every
# source of the fuzz targets and of the libraries they link is also checked with clang++ here (once, and
# again only when it or a header it reads changes). Called after the fuzz folders are added.
option(VELMORA_CLANG_CHECK "Check that the sources of the fuzz build compile with clang++" ON)
function(velmora_clang_check)
  if(NOT VELMORA_CLANG_CHECK OR NOT VELMORA_TESTS OR VELMORA_FUZZ OR CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  find_program(VELMORA_CLANG clang++)
  if(NOT VELMORA_CLANG)
    message(STATUS "clang++ not found: the sources of the fuzz build are not checked with it")
    return()
  endif()
  set(launcher)
  if(CCACHE_PROGRAM)
    set(launcher ${CCACHE_PROGRAM})
  endif()
  get_property(libs GLOBAL PROPERTY VELMORA_FUZZ_LIBS)
  set(targets)
  foreach(lib ${libs})
    _velmora_linked_libraries(${lib} targets)
  endforeach()
  set(stamps)
  foreach(target ${targets})
    get_target_property(sources ${target} SOURCES)
    get_target_property(folder ${target} SOURCE_DIR)
    # The batches of the unity build: the sources in their order, those left out of it each on its own.
    set(batch_size 1)
    get_target_property(unity ${target} UNITY_BUILD)
    if(unity)
      get_target_property(batch_size ${target} UNITY_BUILD_BATCH_SIZE)
    endif()
    set(batch)
    set(count 0)
    foreach(source ${sources})
      if(source MATCHES "\\.cpp$")
        get_filename_component(path ${source} ABSOLUTE BASE_DIR ${folder})
        # Our own sources only, not those generated into the build folder.
        if(NOT path MATCHES "^${PROJECT_SOURCE_DIR}/src/")
          continue()
        endif()
        get_source_file_property(alone ${source} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
        if(alone OR batch_size EQUAL 1)
          file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${path})
          _velmora_clang_check(${target} ${relative} stamps ${path})
          continue()
        endif()
        list(APPEND batch ${path})
        list(LENGTH batch length)
        if(batch_size GREATER 0 AND length EQUAL batch_size)
          _velmora_clang_check(${target} ${target}/unity_${count} stamps ${batch})
          math(EXPR count "${count} + 1")
          set(batch)
        endif()
      endif()
    endforeach()
    if(batch)
      _velmora_clang_check(${target} ${target}/unity_${count} stamps ${batch})
    endif()
  endforeach()
  get_property(fuzz_sources GLOBAL PROPERTY VELMORA_FUZZ_SOURCES)
  foreach(entry ${fuzz_sources})
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 target)
    list(GET parts 1 path)
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${path})
    _velmora_clang_check(${target} ${relative} stamps ${path})
  endforeach()
  add_custom_target(clang_check ALL DEPENDS ${stamps})
  # The generated sources (moc files included by sources) exist once the libraries are built.
  add_dependencies(clang_check ${targets})
endfunction()

# velmora_bench(<name> SOURCES ... LIBS ...): one benchmark program (Google Benchmark or a main of its own).
# `scripts/bench-report` runs every program named bench_* under <build>/bench. The ordinary build (with the
# tests) compiles and links them too, never runs them: a change that breaks one is seen at once. There they
# carry no debug information, so they add little to that build's time.
function(velmora_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/bench ${CMAKE_CURRENT_SOURCE_DIR})
  if(VELMORA_TESTS)
    target_compile_options(${name} PRIVATE -g0)
    target_link_options(${name} PRIVATE -Wl,--strip-debug)
  endif()
endfunction()

# velmora_bench_folder(LIBS ... [INCLUDES ...]): every benchmark of the calling folder of bench/, named by the convention
# `scripts/bench-report` relies on: <name>_bench.cpp becomes the program bench_<folder>_<name>, and a
# script <name>_bench.sh or <name>_bench.py (executable, with its interpreter line) is copied into the
# build as bench_<folder>_<name>.
function(velmora_bench_folder)
  cmake_parse_arguments(ARG "" "" "LIBS;INCLUDES" ${ARGN})
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_bench.cpp)
  foreach(source ${sources})
    get_filename_component(name ${source} NAME_WE)
    string(REGEX REPLACE "_bench$" "" name ${name})
    velmora_bench(bench_${folder}_${name} SOURCES ${source} LIBS ${ARG_LIBS})
    if(ARG_INCLUDES)
      target_include_directories(bench_${folder}_${name} PRIVATE ${ARG_INCLUDES})
    endif()
  endforeach()
  file(GLOB scripts CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_bench.sh ${CMAKE_CURRENT_SOURCE_DIR}/*_bench.py)
  foreach(script ${scripts})
    get_filename_component(name ${script} NAME_WE)
    string(REGEX REPLACE "_bench$" "" name ${name})
    configure_file(${script} ${CMAKE_CURRENT_BINARY_DIR}/bench_${folder}_${name} COPYONLY)
  endforeach()
endfunction()

# Every folder of src/ in layer order: a library links only folders before it. tests/, fuzz/ and bench/
# mirror it (tests/ also has support/).
set(VELMORA_FOLDERS records scheduling db replication store alerts entry sync platform app
    items today calendar schedule_editors entry/capture alarms habits media account shell)

# Adds each folder of the calling directory that has a CMakeLists.txt, in layer order.
macro(velmora_add_folders)
  foreach(folder ${ARGN} ${VELMORA_FOLDERS})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/CMakeLists.txt)
      add_subdirectory(${folder})
    endif()
  endforeach()
endmacro()
