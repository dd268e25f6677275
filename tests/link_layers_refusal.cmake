# The libraries' layer check over a made-up graph: it must name each link
# to a layer above, the library of two layers, the source compiled into two
# libraries and the source in a folder of no layer, and pass the allowed
# links (down a layer, within one, to an outside library, the declared
# cycles, a driver's).
cmake_minimum_required(VERSION 3.20)
include(${CHECK})
zem_link_layer_findings(OUT found
  SOURCES lib_platform=platform/a.cpp lib_platform=platform/a.h
          lib_engine=morvane/core/b.cpp lib_entry=morvane/main/c.cpp
          lib_model=model/net/client_connect.cpp lib_text=model/text/language.cpp
          lib_widgets=play/widgets/wmisc_gui.cpp lib_play=play/gui/wgame_main.cpp lib_client=play/net/client_window.cpp
          lib_editor=editor/wtoolbar.cpp lib_front=front/e.cpp
          lib_mixed=morvane/f.cpp lib_mixed=model/g.cpp
          lib_twice=model/net/client_connect.cpp lib_driver=tests/support/h.cpp lib_stray=common/i.cpp
  LINKS lib_platform=lib_engine lib_entry=lib_front lib_model=lib_widgets lib_model=lib_editor
        lib_text=lib_front lib_widgets=lib_play lib_play=lib_front lib_editor=lib_front
        lib_engine=lib_platform lib_model=lib_engine lib_front=lib_editor lib_editor=lib_play lib_play=lib_model
        lib_model=lib_text lib_play=lib_editor lib_client=lib_front lib_driver=lib_front lib_engine=ZLIB::ZLIB
  CYCLES lib_client=lib_front lib_play=lib_editor)
set(expected
  "common/i.cpp is in a folder of no layer"
  "lib_mixed mixes layers: 1;2"
  "lib_platform (platform) links lib_engine (engine)"
  "lib_entry (engine) links lib_front (front end)"
  "lib_model (model) links lib_widgets (play)"
  "lib_model (model) links lib_editor (editor)"
  "lib_text (model) links lib_front (front end)"
  "lib_play (play) links lib_front (front end)"
  "lib_editor (editor) links lib_front (front end)"
  "model/net/client_connect.cpp is compiled into lib_model and lib_twice")
if(NOT found STREQUAL expected)
  string(REPLACE ";" "\n  " found "${found}")
  message(FATAL_ERROR "The libraries' layer check did not find exactly the faults made; it found:\n  ${found}")
endif()
