# Makes a tiny tree with one forbidden include of each kind, in a fresh
# temporary folder, and expects the layering check to refuse it naming every
# offending file and none of the allowed ones.
string(RANDOM LENGTH 12 tag)
set(root "$ENV{TMPDIR}")
if(NOT root)
  set(root /tmp)
endif()
set(root "${root}/zem-layering-${tag}")
# The engine and the platform layer: nothing of the game or the front end.
file(WRITE ${root}/morvane/render/x.cpp "#include \"morvane/render/x.h\"\n  #include \"model/options/options.h\"\n")
file(WRITE ${root}/morvane/gui/y.h "# include <front/main_menu.h>\n")
file(WRITE ${root}/platform/z.cpp "#include \"model/text/language.h\"\n")
# The platform layer: nothing of the engine either.
file(WRITE ${root}/platform/entry/s.cpp "#include \"platform/win_main.h\"\n#include \"morvane/main/winmain.h\"\n")
# The game: nothing of the front end.
file(WRITE ${root}/game/gui/w.cpp "#include \"game/gui/w.h\"\n#include \"front/main_menu.h\"\n")
file(WRITE ${root}/common/v.h "#include \"front/wgrapher.h\"\n")
file(WRITE ${root}/script/u.cpp "#include \"front/main.h\"\n")
file(WRITE ${root}/campaign/t.cpp "#include \"front/wsingle_main.h\"\n")
# Allowed: a name in a comment, the game on the engine, the front end on all.
file(WRITE ${root}/morvane/render/ok.cpp "// model/options/options.h and front/main.h are only named here\n#include \"platform/gdi.h\"\n")
file(WRITE ${root}/game/gui/ok.cpp "#include \"morvane/gui/wwindow.h\"\n#include \"model/text/language.h\"\n// front/main_menu.h\n")
file(WRITE ${root}/front/ok.cpp "#include \"front/main.h\"\n#include \"play/gui/wgame_main.h\"\n")
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${root} -P ${CHECK} RESULT_VARIABLE rc ERROR_VARIABLE err)
file(REMOVE_RECURSE ${root})
set(missing)
foreach(f morvane/render/x.cpp morvane/gui/y.h platform/z.cpp platform/entry/s.cpp game/gui/w.cpp common/v.h script/u.cpp campaign/t.cpp)
  if(NOT err MATCHES "${f}")
    list(APPEND missing ${f})
  endif()
endforeach()
if(rc EQUAL 0 OR missing OR err MATCHES "ok.cpp")
  message(FATAL_ERROR "The layering check did not refuse exactly the forbidden includes (status ${rc}, not named: ${missing}):\n${err}")
endif()
