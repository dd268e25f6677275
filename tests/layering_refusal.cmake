# Makes a tiny tree with one forbidden include of each kind, in a fresh
# temporary folder, and expects the layering check to refuse it naming every
# offending file with the line of its include, and none of the allowed ones.
string(RANDOM LENGTH 12 tag)
set(root "$ENV{TMPDIR}")
if(NOT root)
  set(root /tmp)
endif()
set(root "${root}/zem-layering-${tag}")
# Each case: the file, the line the check must name, the file's text.
set(cases
  # The platform layer: nothing of the engine or above.
  "platform/entry/s.cpp" 2 "#include \"platform/win_main.h\"\n#include \"morvane/main/winmain.h\"\n"
  "platform/z.cpp" 1 "#include \"model/text/language.h\"\n"
  # The engine: nothing of the game.
  "morvane/render/x.cpp" 3 "#include \"morvane/render/x.h\"\n\n  #include \"model/options/options.h\"\n"
  "morvane/gui/y.h" 1 "# include <front/main_menu.h>\n"
  # The model: nothing of the windows of play, the editor or the front end.
  "model/world/a.cpp" 2 "#include \"model/world/world.h\"\n#include \"play/gui/wmap_window.h\"\n"
  "model/script/b.h" 1 "#include \"editor/wtrigger_menu.h\"\n"
  "model/campaign/c.cpp" 4 "// front/menu_state.h is only named here\n#include \"model/campaign/campaign.h\"\n\n#include \"front/menu_state.h\"\n"
  # The windows of play: nothing of the editor or the front end.
  "play/gui/d.cpp" 2 "#include \"model/world/world.h\"\n#include \"editor/wactor_profile.h\"\n"
  "play/widgets/e.h" 1 "#include \"front/main.h\"\n"
  # The editor: nothing of the front end.
  "editor/f.cpp" 3 "#include \"play/gui/wgame_main.h\"\n#include \"model/world/world.h\"\n#include \"front/wgrapher.h\"\n")
# A folder of sources in no layer.
file(WRITE ${root}/common/v.h "#include \"model/text/language.h\"\n")
# Allowed: a name in a comment, each layer on the ones below, the drivers on
# all, a folder without sources.
file(WRITE ${root}/morvane/render/ok.cpp "// model/core/tables.h and front/main.h are only named here\n#include \"platform/gdi.h\"\n")
file(WRITE ${root}/model/core/ok.cpp "#include \"morvane/gui/wwindow.h\"\n#include \"model/text/language.h\"\n// play/gui/wgame_main.h\n")
file(WRITE ${root}/play/gui/ok.cpp "#include \"model/world/world.h\"\n#include \"play/widgets/wmisc_gui.h\"\n")
file(WRITE ${root}/editor/ok.cpp "#include \"play/gui/wgame_main.h\"\n#include \"model/script/trigger.h\"\n")
file(WRITE ${root}/front/ok.cpp "#include \"editor/wtrigger_menu.h\"\n#include \"play/gui/wgame_main.h\"\n")
file(WRITE ${root}/tests/ok.cpp "#include \"front/main.h\"\n")
file(WRITE ${root}/docs/notes.md "#include \"front/main.h\"\n")
set(expected "common/: a source folder of no layer")
while(cases)
  list(POP_FRONT cases path line text)
  file(WRITE ${root}/${path} "${text}")
  list(APPEND expected "${path}:${line}: ")
endwhile()
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${root} -P ${CHECK} RESULT_VARIABLE rc ERROR_VARIABLE err)
file(REMOVE_RECURSE ${root})
set(missing)
foreach(e ${expected})
  string(FIND "${err}" "${e}" at)
  if(at LESS 0)
    list(APPEND missing "${e}")
  endif()
endforeach()
if(rc EQUAL 0 OR missing OR err MATCHES "ok.cpp|docs/")
  message(FATAL_ERROR "The layering check did not refuse exactly the forbidden includes (status ${rc}, not named: ${missing}):\n${err}")
endif()
