# The symbol check over made-up archives, one per layer: the model's calls
# a function only play's defines (refused, naming the symbol and both
# libraries), the entry hook the allow list names (passed only when
# allowed), a function of the platform's (down: passed), and one that a
# weak copy in the platform's and in play's both define (passed: the link
# can take the one below). Play's own call down to the model passes.
cmake_minimum_required(VERSION 3.20)
string(RANDOM LENGTH 12 tag)
set(root "$ENV{TMPDIR}")
if(NOT root)
  set(root /tmp)
endif()
set(root "${root}/zem-link-symbols-${tag}")
file(WRITE ${root}/platform.cpp
  "int platformBase() { return 1; }\n[[gnu::weak]] int sharedHelper() { return 3; }\n")
file(WRITE ${root}/model.cpp
  "int platformBase();\nint sharedHelper();\nint playOnly(int);\nint gameMain();\n"
  "int modelStep() { return platformBase() + sharedHelper() + playOnly(2) + gameMain(); }\n")
file(WRITE ${root}/play.cpp
  "int modelStep();\nint playOnly(int n) { return n; }\n[[gnu::weak]] int sharedHelper() { return 4; }\n"
  "int playStep() { return modelStep(); }\n")
file(WRITE ${root}/front.cpp "int gameMain() { return 0; }\n")
set(manifest)
foreach(lib platform=0 model=2 play=3 front=5)
  string(REGEX MATCH "^([a-z]+)=([0-9])$" m "${lib}")
  set(name ${CMAKE_MATCH_1})
  execute_process(COMMAND ${CXX} -std=c++20 -c ${root}/${name}.cpp -o ${root}/${name}.o RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "could not compile ${name}.cpp")
  endif()
  execute_process(COMMAND ${AR} rcs ${root}/lib${name}.a ${root}/${name}.o RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "could not archive ${name}.o")
  endif()
  string(APPEND manifest "lib_${name}\t${CMAKE_MATCH_2}\t${root}/lib${name}.a\n")
endforeach()
file(WRITE ${root}/manifest.txt "${manifest}")

function(run_check out_rc out_text)
  execute_process(COMMAND ${PYTHON} ${CHECK} --manifest ${root}/manifest.txt --nm ${NM} ${ARGN}
    RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE err)
  set(${out_rc} ${rc} PARENT_SCOPE)
  set(${out_text} "${text}" PARENT_SCOPE)
endfunction()

run_check(rc_allowed found_allowed --allow gameMain)
run_check(rc_strict found_strict)
file(REMOVE_RECURSE ${root})

set(expected "lib_model (model) needs playOnly(int) [_Z8playOnlyi], defined only in lib_play (play)\n")
if(NOT rc_allowed EQUAL 1 OR NOT found_allowed STREQUAL expected)
  message(FATAL_ERROR "With gameMain allowed the check should refuse exactly the call up to play "
                      "(status ${rc_allowed}); it printed:\n${found_allowed}")
endif()
set(expected "lib_model (model) needs gameMain() [_Z8gameMainv], defined only in lib_front (front end)\n${expected}")
if(NOT rc_strict EQUAL 1 OR NOT found_strict STREQUAL expected)
  message(FATAL_ERROR "With nothing allowed the check should also refuse gameMain "
                      "(status ${rc_strict}); it printed:\n${found_strict}")
endif()
