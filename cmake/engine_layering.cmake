# The engine (morvane/) and the platform layer (platform/) never include game
# headers: where the engine needs something of the game, the game installs a
# hook or hands it a record at start-up. zem_engine_game_includes lists every
# engine or platform source under ROOT that includes a header from game/.
#
# Included by morvane/CMakeLists.txt, which stops the configuration on a
# finding; run as a script (cmake -DROOT=<tree> -P engine_layering.cmake) by
# ctest, which fails on a finding, so an edit is caught without a re-run of
# the configuration.
function(zem_engine_game_includes root out)
  file(GLOB_RECURSE sources
       ${root}/morvane/*.h ${root}/morvane/*.cpp ${root}/platform/*.h ${root}/platform/*.cpp)
  set(found)
  foreach(f ${sources})
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]game/")
    if(lines)
      file(RELATIVE_PATH rel ${root} ${f})
      list(APPEND found "${rel}: ${lines}")
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND ROOT)
  zem_engine_game_includes(${ROOT} found)
  if(found)
    string(REPLACE ";" "\n  " found "${found}")
    message(FATAL_ERROR "Engine code includes game headers:\n  ${found}")
  endif()
endif()
