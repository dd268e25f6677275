# The include layers, from the bottom up: the platform layer (platform/), the
# engine (morvane/), the game (common/, game/, script/, campaign/) and the
# front end (front/). A layer never includes a header of a layer above it:
# - the platform layer includes only the system and outside libraries: the
#   process's main calls the entry it declares (platform/win_main.h), which
#   the engine defines;
# - the engine includes nothing of the game or the front end: where the
#   engine needs something of the game, the game installs a hook or hands
#   it a record at start-up;
# - the game includes nothing of the front end: what the windows of play
#   need of the menus is declared below and defined in front/
#   (showMainMenu, openGrapher), and what both use lives in the game
#   (game/app/, game/gui/).
# zem_layering_findings lists every source under ROOT that includes a header
# of a layer above its own, as "<file>: <include lines>".
#
# Included by morvane/CMakeLists.txt, which stops the configuration on a
# finding; run as a script (cmake -DROOT=<tree> -P engine_layering.cmake) by
# ctest, which fails on a finding, so an edit is caught without a re-run of
# the configuration.
function(zem_layering_findings root out)
  set(found)
  # Each rule: the folders it covers, then the include prefixes they refuse.
  set(rules
      "platform" "morvane|game|script|campaign|common|front"
      "morvane" "game|script|campaign|common|front"
      "game|script|campaign|common" "front")
  while(rules)
    list(POP_FRONT rules folders refused)
    string(REPLACE "|" ";" folder_list "${folders}")
    set(globs)
    foreach(d ${folder_list})
      list(APPEND globs ${root}/${d}/*.h ${root}/${d}/*.cpp)
    endforeach()
    file(GLOB_RECURSE sources ${globs})
    foreach(f ${sources})
      file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](${refused})/")
      if(lines)
        file(RELATIVE_PATH rel ${root} ${f})
        list(APPEND found "${rel}: ${lines}")
      endif()
    endforeach()
  endwhile()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND ROOT)
  zem_layering_findings(${ROOT} found)
  if(found)
    string(REPLACE ";" "\n  " found "${found}")
    message(FATAL_ERROR "Code includes a header of a layer above its own:\n  ${found}")
  endif()
endif()
