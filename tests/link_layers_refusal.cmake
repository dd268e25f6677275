# The libraries' layer check over a made-up graph: it must name each link
# to a layer above, the library of two layers and the source compiled into
# two libraries, and pass the allowed links (down a layer, within one, to an
# outside library, the declared cycle, a driver's).
cmake_minimum_required(VERSION 3.20)
include(${CHECK})
zem_link_layer_findings(OUT found
  SOURCES lib_platform=platform/a.cpp lib_platform=platform/a.h
          lib_engine=morvane/core/b.cpp lib_entry=morvane/main/c.cpp
          lib_game=game/d.cpp lib_client=play/net/client_window.cpp lib_model=model/net/client_connect.cpp
          lib_front=front/e.cpp lib_mixed=morvane/f.cpp lib_mixed=game/g.cpp
          lib_twice=model/net/client_connect.cpp lib_driver=tests/support/h.cpp
  LINKS lib_platform=lib_engine lib_entry=lib_front lib_game=lib_front
        lib_engine=lib_platform lib_game=lib_engine lib_front=lib_game lib_game=lib_model
        lib_client=lib_front lib_driver=lib_front lib_engine=ZLIB::ZLIB
  CYCLES lib_client=lib_front)
set(expected
  "lib_mixed mixes layers: 1;2"
  "lib_platform (platform) links lib_engine (engine)"
  "lib_entry (engine) links lib_front (front end)"
  "lib_game (game) links lib_front (front end)"
  "model/net/client_connect.cpp is compiled into lib_model and lib_twice")
if(NOT found STREQUAL expected)
  string(REPLACE ";" "\n  " found "${found}")
  message(FATAL_ERROR "The libraries' layer check did not find exactly the faults made; it found:\n  ${found}")
endif()
