# zem_library(NAME [UNITY] DIRS dir... FILES file... EXCLUDE file... ALONE file... DEPS lib...)
# One static library made of every source in the listed folders (not their
# sub-folders unless listed), so new files need no CMake edit, plus any
# single files listed (a few sources split off a folder another library owns),
# less the excluded files (those of a shared folder that other libraries own).
# UNITY (with ZEM_UNITY): the sources compile in unity groups (see
# zem_unity_groups) but for those listed under ALONE, each compiled on its own
# (a file whose names at namespace scope clash with another file's).
function(zem_library name)
  cmake_parse_arguments(ARG "UNITY" "" "DIRS;FILES;EXCLUDE;ALONE;DEPS" ${ARGN})
  set(srcs)
  foreach(f ${ARG_FILES})
    list(APPEND srcs ${PROJECT_SOURCE_DIR}/${f})
  endforeach()
  foreach(d ${ARG_DIRS})
    file(GLOB s CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${d}/*.cpp ${PROJECT_SOURCE_DIR}/${d}/*.h)
    list(APPEND srcs ${s})
  endforeach()
  foreach(f ${ARG_EXCLUDE})
    list(REMOVE_ITEM srcs ${PROJECT_SOURCE_DIR}/${f})
  endforeach()
  if(NOT srcs)
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  if(ARG_UNITY AND ZEM_UNITY)
    set(grouped)
    foreach(src ${srcs})
      file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
      if(src MATCHES "\\.cpp$" AND NOT rel IN_LIST ARG_ALONE)
        list(APPEND grouped ${src})
      endif()
    endforeach()
    zem_unity_groups(${name} ${PROJECT_SOURCE_DIR} ${grouped})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  zem_precompile(${name} ${ZEM_PCH_STD})
endfunction()

# The standard library headers that nearly every source includes: most of a
# source's parsing time, and safe to give every file of a target (unlike the
# project's own headers, whose absence a precompiled header would hide).
# Named in angle brackets, so CMake's generated header names no folder of
# this checkout and the compiler cache serves a clone anywhere.
set(ZEM_PCH_STD <algorithm> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <deque> <functional>
    <list> <map> <memory> <ostream> <string> <string_view> <unordered_map> <utility> <vector>)

# zem_precompile(TARGET header...): with ZEM_PCH, TARGET's sources compile
# against the headers precompiled once for the target. A target of a few
# sources is left alone: its precompiled header would cost more than it saves.
# Only under clang: gcc 12 loses the system-header mark of code inlined from a
# precompiled header and warns (-Warray-bounds) inside the standard library.
function(zem_precompile target)
  if(NOT ZEM_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  get_target_property(srcs ${target} SOURCES)
  set(count 0)
  foreach(src ${srcs})
    get_source_file_property(only ${src} HEADER_FILE_ONLY)
    if(src MATCHES "\\.cpp$" AND NOT only)
      math(EXPR count "${count} + 1")
    endif()
  endforeach()
  if(count GREATER_EQUAL 4)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# zem_test(NAME DIR dir DEPS lib...): one test executable per library.
# With ZEM_UNITY its sources compile in unity groups (see zem_unity_groups).
function(zem_test name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${ARG_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  if(ZEM_UNITY)
    zem_unity_groups(${name} ${PROJECT_SOURCE_DIR}/tests ${srcs})
  endif()
  zem_precompile(${name} ${ZEM_PCH_STD} <gtest/gtest.h>)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} zem_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  # Test code keeps line tables only (file and line in a backtrace) outside
  # Debug builds: GoogleTest's macros make full debugging information the
  # largest part of a test's compile time.
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(${name} PRIVATE -g1)
  endif()
  # Test bodies unoptimised and without libFuzzer's coverage (see
  # ZEM_TEST_CODE_OPTIONS in CMakeLists.txt).
  target_compile_options(${name} PRIVATE ${ZEM_TEST_CODE_OPTIONS})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS gtest)
  # scripts/test runs the executables listed in <build>/test_executables.txt
  # in shards, not one process per test (see zem_run_tests in scripts/setup).
  set_property(GLOBAL APPEND PROPERTY ZEM_TEST_EXECUTABLES "$<TARGET_FILE:${name}>")
  get_property(deferred GLOBAL PROPERTY ZEM_TEST_LIST_DEFERRED)
  if(NOT deferred)
    set_property(GLOBAL PROPERTY ZEM_TEST_LIST_DEFERRED ON)
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL zem_write_test_list)
  endif()
endfunction()

# Writes <build>/test_executables.txt, one test executable a line, once every
# zem_test line has run.
function(zem_write_test_list)
  get_property(exes GLOBAL PROPERTY ZEM_TEST_EXECUTABLES)
  list(JOIN exes "\n" content)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/test_executables.txt CONTENT "${content}\n")
endfunction()

# zem_unity_groups(TARGET BASE source...)
# Every test source parses the large GoogleTest and GoogleMock headers before
# its own few hundred lines (a game source the entity and World headers), so
# a test executable (and the game's libraries) compiles as a few unity
# sources of about four to eight files each. A file's group comes from a hash
# of its name, not from its place in the sorted list: adding a test file then
# changes one group, and the compiler cache still holds the others. The
# number of groups is a power of two, so it seldom changes as files come.
# The unity sources name their files relative to BASE (CMake's own
# UNITY_BUILD writes absolute paths, which no other checkout shares in the
# compiler cache). Files of one group share a translation unit: names at
# namespace scope (anonymous namespaces included) must differ between the
# files of one target.
function(zem_unity_groups target base)
  list(LENGTH ARGN count)
  set(groups 1)
  math(EXPR wanted "${count} / 4")
  math(EXPR next "${groups} * 2")
  while(next LESS_EQUAL wanted)
    set(groups ${next})
    math(EXPR next "${groups} * 2")
  endwhile()
  set(used)
  foreach(src ${ARGN})
    get_filename_component(file ${src} NAME)
    string(MD5 hash ${file})
    string(SUBSTRING ${hash} 0 6 hash)
    math(EXPR group "0x${hash} % ${groups}")
    file(RELATIVE_PATH rel ${base} ${src})
    string(APPEND includes_${group} "#include \"${rel}\"\n")
    list(APPEND used ${group})
  endforeach()
  list(REMOVE_DUPLICATES used)
  set(unity_srcs)
  foreach(group ${used})
    set(out ${CMAKE_CURRENT_BINARY_DIR}/unity/${target}_${group}.cpp)
    # Written only when it changes, so a configure run rebuilds nothing.
    file(CONFIGURE OUTPUT ${out} CONTENT
         "// Generated by cmake/zem.cmake: a unity group of ${target}.\n${includes_${group}}")
    list(APPEND unity_srcs ${out})
  endforeach()
  set_source_files_properties(${ARGN} PROPERTIES HEADER_FILE_ONLY ON)
  target_sources(${target} PRIVATE ${unity_srcs})
endfunction()
