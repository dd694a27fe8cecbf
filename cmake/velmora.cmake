# velmora_library(<folder> SOURCES ... LIBS ...): the library target velmora_<folder>.
function(velmora_library folder)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(velmora_${folder} STATIC ${ARG_SOURCES})
  target_include_directories(velmora_${folder} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(velmora_${folder} PUBLIC ${ARG_LIBS})
endfunction()

# velmora_test(<name> SOURCES ... LIBS ...): one GoogleTest executable, run by CTest.
function(velmora_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} velmora_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=UTC" TIMEOUT 600)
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
  endif()
  if(VELMORA_FUZZ)
    add_executable(fuzz_${name} ${ARG_SOURCE})
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(fuzz_${name} PRIVATE ${ARG_LIBS})
  endif()
endfunction()

# velmora_bench(<name> SOURCES ... LIBS ...): one Google Benchmark program (not run by the tests).
function(velmora_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
endfunction()

# Every folder of src/ in layer order: a library links only folders before it. tests/, fuzz/ and bench/
# mirror it (tests/ also has support/).
set(VELMORA_FOLDERS records scheduling db replication store alerts entry sync platform app
    schedule_editors today items calendar alarms habits media account app/shell)

# Adds each folder of the calling directory that has a CMakeLists.txt, in layer order.
macro(velmora_add_folders)
  foreach(folder ${ARGN} ${VELMORA_FOLDERS})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/CMakeLists.txt)
      add_subdirectory(${folder})
    endif()
  endforeach()
endmacro()
