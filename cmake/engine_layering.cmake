# The include layers, from the bottom up, one folder each: the platform
# layer (platform/), the engine (morvane/), the game model (model/), the
# windows of play (play/), the mission editor and the developer windows
# (editor/) and the front end (front/). A layer never includes a header of
# a layer above it:
# - the platform layer includes only the system and outside libraries: the
#   process's main calls the entry it declares (platform/win_main.h), which
#   the engine defines;
# - the engine includes nothing of the game: where the engine needs
#   something of the game, the game installs a hook or hands it a record at
#   start-up;
# - the model includes nothing of the windows, the editor or the front end,
#   the windows of play nothing of the editor or the front end, the editor
#   nothing of the front end: where a lower layer must reach a higher one,
#   a function is declared in the lower and defined in the higher
#   (model/campaign/after_game.h, model/net/load_status.h,
#   play/app/menu_link.h, play/gui/developer_keys.h).
# The drivers (tools/, tests/, bench/, fuzz/) may include anything. A
# top folder that holds sources and is none of these has no layer, and is a
# finding too: a new folder takes its place in the rules first.
# zem_layering_findings lists each finding as "<file>:<line>: <include>".
#
# Included by morvane/CMakeLists.txt, which stops the configuration on a
# finding; run as a script (cmake -DROOT=<tree> -P engine_layering.cmake) by
# ctest, which fails on a finding, so an edit is caught without a re-run of
# the configuration.
if(POLICY CMP0057)
  cmake_policy(SET CMP0057 NEW)
endif()
set(ZEM_LAYER_FOLDERS platform morvane model play editor front)
set(ZEM_DRIVER_FOLDERS tools tests bench fuzz)

function(zem_layering_findings root out)
  set(found)
  # Every top folder with sources has a layer or drives the others (a build
  # folder, which holds generated sources, aside: known by its CMakeFiles,
  # which a first configuration writes before its cache).
  file(GLOB tops RELATIVE ${root} ${root}/*)
  foreach(top ${tops})
    if(IS_DIRECTORY ${root}/${top} AND NOT top MATCHES "^\\." AND NOT top IN_LIST ZEM_LAYER_FOLDERS
       AND NOT top IN_LIST ZEM_DRIVER_FOLDERS AND NOT EXISTS ${root}/${top}/CMakeCache.txt
       AND NOT EXISTS ${root}/${top}/CMakeFiles)
      file(GLOB_RECURSE sources ${root}/${top}/*.h ${root}/${top}/*.cpp ${root}/${top}/*.c)
      if(sources)
        list(APPEND found "${top}/: a source folder of no layer")
      endif()
    endif()
  endforeach()
  # Each layer refuses every folder above it.
  set(above ${ZEM_LAYER_FOLDERS})
  foreach(layer ${ZEM_LAYER_FOLDERS})
    list(POP_FRONT above)
    if(NOT above)
      break()
    endif()
    string(REPLACE ";" "|" refused "${above}")
    file(GLOB_RECURSE sources ${root}/${layer}/*.h ${root}/${layer}/*.cpp ${root}/${layer}/*.c)
    foreach(f ${sources})
      set(include_re "^[ \t]*#[ \t]*include[ \t]*[\"<](${refused})/[^\">]*[\">]")
      file(STRINGS ${f} lines REGEX "${include_re}")
      if(NOT lines)
        continue()
      endif()
      # The line numbers: each offending line found in the text in turn.
      file(RELATIVE_PATH rel ${root} ${f})
      file(READ ${f} text)
      set(from 0)
      foreach(line ${lines})
        string(SUBSTRING "${text}" ${from} -1 rest)
        string(FIND "${rest}" "${line}" at)
        math(EXPR at "${from} + ${at}")
        string(SUBSTRING "${text}" 0 ${at} before)
        string(REGEX MATCHALL "\n" breaks "${before}")
        list(LENGTH breaks n)
        math(EXPR n "${n} + 1")
        string(STRIP "${line}" shown)
        list(APPEND found "${rel}:${n}: ${shown}")
        string(LENGTH "${line}" len)
        math(EXPR from "${at} + ${len}")
      endforeach()
    endforeach()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND ROOT)
  zem_layering_findings(${ROOT} found)
  if(found)
    string(REPLACE ";" "\n  " found "${found}")
    message(FATAL_ERROR "Code includes a header of a layer above its own:\n  ${found}")
  endif()
endif()
