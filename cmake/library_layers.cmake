# The libraries' layers: each library of the project belongs to the layer of
# the folders its sources are in (docs/architecture.md: platform/, then
# morvane/, model/, play/, editor/ and front/; tools/, tests/, bench/ and
# fuzz/ drive the others and may link anything), and links no library of a
# layer above its own, but for the cycles the build declares
# (ZEM_LAYER_CYCLES, none now: a lower layer reaches a higher one through
# hooks installed at run time). A source in a folder of no layer is refused,
# and no source of the product is compiled into two libraries.
#
# The declared links say what a library may use; its symbols say what it
# does. The check also writes <build>/library_layers.txt (name, layer,
# archive of each static library of a layer), from which the test
# LinkSymbols.TreeHasNoUpwardSymbol has scripts/link-symbols look, after the
# build, for an undefined symbol that only a library of a layer above
# defines (ZEM_UPWARD_SYMBOLS lists the allowed ones).
#
# zem_link_layer_findings works on plain lists, so that the refusal test
# (tests/link_layers_refusal.cmake) runs it on a made-up graph;
# zem_check_library_layers gathers the build's own graph once every target
# is declared (a deferred call from the top CMakeLists.txt) and stops the
# configuration on a finding.

# The layer of a source folder's first component: 0 platform, 1 engine,
# 2 model, 3 play, 4 editor, 5 front end; "driver" for the drivers' folders,
# empty for any other.
function(zem_folder_layer folder out)
  set(layers platform morvane model play editor front)
  list(FIND layers "${folder}" layer)
  if(layer LESS 0)
    set(layer)
    if(folder MATCHES "^(tools|tests|bench|fuzz)$")
      set(layer driver)
    endif()
  endif()
  set(${out} "${layer}" PARENT_SCOPE)
endfunction()

# zem_link_layer_findings(OUT var SOURCES lib=relative/path ... LINKS lib=dep ... CYCLES lib=dep ...)
# SOURCES: each library's sources, relative to the checkout; LINKS: each
# library's direct links (outside libraries included: they have no layer).
# Findings: "lib (layer) links dep (layer)", "lib mixes layers: ...",
# "path is compiled into lib1 and lib2", "path is in a folder of no layer".
# LAYERS (optional): a variable to set to "lib=layer" for each library of a
# layer.
function(zem_link_layer_findings)
  cmake_parse_arguments(ARG "" "OUT;LAYERS" "SOURCES;LINKS;CYCLES" ${ARGN})
  set(found)
  set(libraries)
  set(names platform engine model play editor "front end")
  foreach(pair ${ARG_SOURCES})
    string(REGEX MATCH "^([^=]+)=(.*)$" m "${pair}")
    set(lib ${CMAKE_MATCH_1})
    set(path ${CMAKE_MATCH_2})
    list(APPEND libraries ${lib})
    string(REGEX MATCH "^[^/]+" folder "${path}")
    zem_folder_layer("${folder}" layer)
    if(layer STREQUAL "")
      list(APPEND found "${path} is in a folder of no layer")
    elseif(NOT layer STREQUAL "driver")
      list(APPEND layers_${lib} ${layer})
      if(path MATCHES "\\.(cpp|c)$")
        string(MAKE_C_IDENTIFIER "${path}" key)
        list(APPEND owners_${key} ${lib})
        list(APPEND compiled ${path})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES libraries)
  foreach(lib ${libraries})
    if(layers_${lib})
      list(REMOVE_DUPLICATES layers_${lib})
      list(LENGTH layers_${lib} n)
      if(n GREATER 1)
        list(APPEND found "${lib} mixes layers: ${layers_${lib}}")
      endif()
      list(SORT layers_${lib})
      list(GET layers_${lib} -1 layer_${lib})
    endif()
  endforeach()
  foreach(pair ${ARG_LINKS})
    string(REGEX MATCH "^([^=]+)=(.*)$" m "${pair}")
    set(lib ${CMAKE_MATCH_1})
    set(dep ${CMAKE_MATCH_2})
    if(NOT DEFINED layer_${lib} OR NOT DEFINED layer_${dep} OR pair IN_LIST ARG_CYCLES)
      continue()
    endif()
    if(layer_${dep} GREATER layer_${lib})
      list(GET names ${layer_${lib}} own)
      list(GET names ${layer_${dep}} above)
      list(APPEND found "${lib} (${own}) links ${dep} (${above})")
    endif()
  endforeach()
  if(compiled)
    list(REMOVE_DUPLICATES compiled)
  endif()
  foreach(path ${compiled})
    string(MAKE_C_IDENTIFIER "${path}" key)
    list(REMOVE_DUPLICATES owners_${key})
    list(LENGTH owners_${key} n)
    if(n GREATER 1)
      string(REPLACE ";" " and " owners "${owners_${key}}")
      list(APPEND found "${path} is compiled into ${owners}")
    endif()
  endforeach()
  set(${ARG_OUT} "${found}" PARENT_SCOPE)
  if(ARG_LAYERS)
    set(layered)
    foreach(lib ${libraries})
      if(DEFINED layer_${lib})
        list(APPEND layered "${lib}=${layer_${lib}}")
      endif()
    endforeach()
    set(${ARG_LAYERS} "${layered}" PARENT_SCOPE)
  endif()
endfunction()

# Every target declared under `dir`, its sub-folders' included.
function(zem_targets_under dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    zem_targets_under(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} "${targets}" PARENT_SCOPE)
endfunction()

function(zem_check_library_layers)
  zem_targets_under(${PROJECT_SOURCE_DIR} targets)
  set(sources)
  set(links)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|SHARED_LIBRARY)$")
      continue()
    endif()
    get_target_property(dir ${t} SOURCE_DIR)
    get_target_property(srcs ${t} SOURCES)
    foreach(src ${srcs})
      if(src MATCHES "^\\$<")
        continue()
      endif()
      if(NOT IS_ABSOLUTE "${src}")
        set(src "${dir}/${src}")
      endif()
      # Generated sources (unity groups, the header check's) have no layer.
      file(RELATIVE_PATH generated ${PROJECT_BINARY_DIR} ${src})
      if(NOT generated MATCHES "^\\.\\./")
        continue()
      endif()
      file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
      if(NOT rel MATCHES "^\\.\\./")
        list(APPEND sources "${t}=${rel}")
      endif()
    endforeach()
    get_target_property(deps ${t} LINK_LIBRARIES)
    foreach(dep ${deps})
      if(TARGET ${dep})
        list(APPEND links "${t}=${dep}")
      endif()
    endforeach()
  endforeach()
  zem_link_layer_findings(OUT found LAYERS layered SOURCES ${sources} LINKS ${links} CYCLES ${ZEM_LAYER_CYCLES})
  if(found)
    string(REPLACE ";" "\n  " found "${found}")
    message(FATAL_ERROR "The libraries break their layers:\n  ${found}")
  endif()
  # The static libraries' archives by layer, for scripts/link-symbols.
  set(manifest)
  foreach(pair ${layered})
    string(REGEX MATCH "^([^=]+)=(.*)$" m "${pair}")
    get_target_property(type ${CMAKE_MATCH_1} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
      string(APPEND manifest "${CMAKE_MATCH_1}\t${CMAKE_MATCH_2}\t$<TARGET_FILE:${CMAKE_MATCH_1}>\n")
    endif()
  endforeach()
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/library_layers.txt CONTENT "${manifest}")
endfunction()
