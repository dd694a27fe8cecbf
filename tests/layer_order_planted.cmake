# The layer order check run on small planted trees: a store source that includes a header of app (a layer above)
# in any form the compiler takes must fail it, and a tree whose includes go only downwards must pass it.
# cmake -DCHECK=<cmake/layer_order.cmake> -DWORK=<an empty folder> -P tests/layer_order_planted.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT CHECK OR NOT WORK)
  message(FATAL_ERROR "planted layer order: needs -DCHECK=<layer_order.cmake> -DWORK=<folder>")
endif()

set(readme "# planted\n<!-- layers -->\n```\napp\nstore\nrecords\n```\n<!-- /layers -->\n")

# Plants a tree whose src/store/planted.cpp holds `line` ("@SEMICOLON@" for a semicolon, which a list item cannot
# hold), runs the check on it and leaves its exit code and output in `code` and `output`.
function(run_check name line code output)
  set(tree "${WORK}/${name}")
  string(ASCII 59 semicolon)
  string(REPLACE "@SEMICOLON@" "${semicolon}" line "${line}")
  file(REMOVE_RECURSE "${tree}")
  file(WRITE "${tree}/README.md" "${readme}")
  file(WRITE "${tree}/src/app/app_command.h" "#pragma once\n")
  file(WRITE "${tree}/src/records/record.h" "#pragma once\n")
  file(WRITE "${tree}/src/store/store.h" "#pragma once\n#include \"records/record.h\"\n")
  file(WRITE "${tree}/src/store/deeper/part.h" "#pragma once\n")
  file(WRITE "${tree}/src/store/planted.cpp" "#include \"store/store.h\"\n#include <vector>\n${line}\nint x;\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree}/src -DREADME=${tree}/README.md -P ${CHECK}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${code} "${result}" PARENT_SCOPE)
  set(${output} "${out}${err}" PARENT_SCOPE)
endfunction()

set(failures 0)

# Includes that reach app from store, each as the compiler reads it.
set(upward
  "quoted|#include \"app/app_command.h\""
  "angle brackets|#include <app/app_command.h>"
  "relative to the file|#include \"../app/app_command.h\""
  "relative with a detour|#include \"../records/../app/app_command.h\""
  "angle brackets with a detour|#include <store/../app/app_command.h>"
  "blanks around the hash|  #  include   <app/app_command.h>"
  "a tab after the hash|#\tinclude \"app/app_command.h\""
  "a comment inside|#include /* the command */ \"app/app_command.h\""
  "a comment after the hash|#/**/include <app/app_command.h>"
  "a continued line|#include \\\n  \"app/app_command.h\""
  "the digraph for the hash|%:include \"app/app_command.h\""
  "include_next|#include_next <app/app_command.h>"
  "import|#import \"app/app_command.h\""
  "brackets and a semicolon on the line above|int y[2] = {0, 1}@SEMICOLON@ int z[\n#include <app/app_command.h>")
foreach(entry IN LISTS upward)
  string(FIND "${entry}" "|" bar)
  string(SUBSTRING "${entry}" 0 ${bar} form)
  math(EXPR after "${bar} + 1")
  string(SUBSTRING "${entry}" ${after} -1 line)
  string(MAKE_C_IDENTIFIER "${form}" name)
  run_check("${name}" "${line}" code output)
  if(code EQUAL 0)
    message("FAILED: an include of app from store (${form}) passed the check:\n${line}\n${output}")
    math(EXPR failures "${failures} + 1")
  elseif(NOT output MATCHES "src/store/planted.cpp: includes [^\n]*app_command.h[^\n]*: app is in a layer above store")
    message("FAILED: the check failed for another reason than the include of app (${form}):\n${output}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

# Includes that stay in the folder or go downwards, and headers that only share a folder's name.
set(downward
  "own folder|#include \"store.h\""
  "own subfolder|#include \"deeper/part.h\""
  "a layer below|#include <records/record.h>"
  "a layer below, relative|#include \"../records/record.h\""
  "a system header named like a folder|#include <app/not_ours.h>"
  "commented out|// #include \"app/app_command.h\"")
foreach(entry IN LISTS downward)
  string(FIND "${entry}" "|" bar)
  string(SUBSTRING "${entry}" 0 ${bar} form)
  math(EXPR after "${bar} + 1")
  string(SUBSTRING "${entry}" ${after} -1 line)
  string(MAKE_C_IDENTIFIER "down_${form}" name)
  run_check("${name}" "${line}" code output)
  if(NOT code EQUAL 0)
    message("FAILED: an include that keeps to the order (${form}) failed the check:\n${line}\n${output}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
if(failures GREATER 0)
  message(FATAL_ERROR "planted layer order: ${failures} planted tree(s) judged wrongly")
endif()
message(STATUS "planted layer order: every planted tree judged as it should be")
