# Game state computes with dmath (morvane/core/det_math.h): the C library's
# transcendental functions give different bits in different library releases
# and on different processors, which would part lockstep peers.
# zem_libc_math_calls lists every call of one in model/ (the game model),
# play/ and editor/ (whose orders reach it) and morvane/core/geometry.cpp
# under ROOT. Drawing and sound code elsewhere
# keep the C library: they change no game state.
#
# Included by the top-level CMakeLists.txt, which stops the configuration on
# a finding; run as a script (cmake -DROOT=<tree> -P det_math_calls.cmake) by
# ctest, which fails on a finding.
function(zem_libc_math_calls root out)
  file(GLOB_RECURSE sources
       ${root}/model/*.h ${root}/model/*.cpp ${root}/play/*.h ${root}/play/*.cpp
       ${root}/editor/*.h ${root}/editor/*.cpp ${root}/morvane/core/geometry.cpp)
  set(names "(a?sin|a?cos|a?tan|atan2|sinh|cosh|tanh|exp|exp2|expm1|log|log10|log2|log1p|pow|cbrt|hypot)[fl]?")
  # A bare name, or one qualified by std:: or the global scope; dmath::sin
  # and members such as x.log( are not calls of the C library.
  set(call "(^|[^A-Za-z0-9_.>:]|std::|(^|[^A-Za-z0-9_])::)${names}[ \t]*\\(")
  set(found)
  foreach(f ${sources})
    file(READ ${f} text)
    if(NOT text MATCHES "${names}[ \t]*\\(")
      continue()
    endif()
    # One list entry a line: the characters a CMake list treats specially
    # play no part in a call.
    string(REGEX REPLACE "[];[\\]" " " text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      string(REGEX REPLACE "//.*$" "" code "${line}")
      string(REGEX REPLACE "\"[^\"]*\"" "\"\"" code "${code}")
      if(code MATCHES "${call}")
        file(RELATIVE_PATH rel ${root} ${f})
        string(STRIP "${line}" line)
        list(APPEND found "${rel}:${number}: ${line}")
      endif()
    endforeach()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND ROOT)
  zem_libc_math_calls(${ROOT} found)
  if(found)
    string(REPLACE ";" "\n  " found "${found}")
    message(FATAL_ERROR "Game-state code calls the C library's transcendental functions (use dmath):\n  ${found}")
  endif()
endif()
