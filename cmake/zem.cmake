# zem_library(NAME [SEPARATE] DIRS dir... FILES file... EXCLUDE file... ALONE file... DEPS lib...)
# One static library made of every source in the listed folders (not their
# sub-folders unless listed), so new files need no CMake edit, plus any
# single files listed (a few sources split off a folder another library owns),
# less the excluded files (those of a shared folder that other libraries own).
# With ZEM_UNITY the sources compile in unity groups (see zem_unity_groups)
# but for those listed under ALONE, each compiled on its own (a file whose
# names at namespace scope clash with another file's; renaming is better).
# SEPARATE: every source compiled on its own (files written to one pattern,
# whose helpers share names). The keyword UNITY is accepted and means
# nothing more (every library is).
function(zem_library name)
  cmake_parse_arguments(ARG "UNITY;SEPARATE" "" "DIRS;FILES;EXCLUDE;ALONE;DEPS" ${ARGN})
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
  if(ZEM_UNITY AND NOT ARG_SEPARATE)
    set(grouped)
    foreach(src ${srcs})
      file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
      if(src MATCHES "\\.cpp$" AND NOT rel IN_LIST ARG_ALONE)
        list(APPEND grouped ${src})
      endif()
    endforeach()
    zem_unity_groups(${name} ${PROJECT_SOURCE_DIR} ${ZEM_UNITY_LIBRARY_GROUP} ${grouped})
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

# zem_precompile(TARGET [UNOPTIMISED] header...): with ZEM_PCH, TARGET's
# sources compile against the headers precompiled once for the target. A
# target of a few sources is left alone: its precompiled header would cost
# more than it saves. Under clang; under gcc only for a target compiled at
# -O0 (UNOPTIMISED): gcc 12 loses the system-header mark of code inlined from
# a precompiled header and warns (-Warray-bounds) inside the standard library,
# from a flow analysis that unoptimised code does not run.
function(zem_precompile target)
  cmake_parse_arguments(ARG "UNOPTIMISED" "" "" ${ARGN})
  if(NOT ZEM_PCH OR NOT (CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR (ARG_UNOPTIMISED AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")))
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
    target_precompile_headers(${target} PRIVATE ${ARG_UNPARSED_ARGUMENTS})
  endif()
endfunction()

# zem_precompile_test(TARGET): with ZEM_PCH, every test executable compiles
# against one precompiled header of the standard headers and GoogleTest's,
# built once with the first (all have the same options). Under gcc too: test
# code is unoptimised (ZEM_TEST_CODE_OPTIONS; see zem_precompile).
function(zem_precompile_test target)
  if(NOT ZEM_PCH OR NOT CMAKE_CXX_COMPILER_ID MATCHES "^(Clang|GNU)$")
    return()
  endif()
  get_property(first GLOBAL PROPERTY ZEM_TEST_PCH_TARGET)
  if(first)
    target_precompile_headers(${target} REUSE_FROM ${first})
  else()
    target_precompile_headers(${target} PRIVATE ${ZEM_PCH_STD} <gtest/gtest.h>)
    set_property(GLOBAL PROPERTY ZEM_TEST_PCH_TARGET ${target})
  endif()
endfunction()

# zem_test(NAME [NO_PCH] DIR dir DEPS lib...): one test executable per library.
# NO_PCH: without the tests' shared precompiled header (an executable whose
# options differ from the others').
# With ZEM_UNITY its sources compile in unity groups (see zem_unity_groups).
function(zem_test name)
  cmake_parse_arguments(ARG "NO_PCH" "DIR" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${ARG_DIR}/*.cpp)
  if(ZEM_SANITIZE)
    zem_split_normal_only(srcs unused ${srcs})
  elseif(ZEM_NORMAL_ONLY_TESTS)
    zem_split_normal_only(unused srcs ${srcs})
  endif()
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  if(ZEM_UNITY)
    zem_unity_groups(${name} ${PROJECT_SOURCE_DIR}/tests ${ZEM_UNITY_TEST_GROUP} ${srcs})
  endif()
  if(NOT ARG_NO_PCH)
    zem_precompile_test(${name})
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} zem_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  # Test code keeps line tables only (file and line in a backtrace) outside
  # Debug builds: GoogleTest's macros make full debugging information the
  # largest part of a test's compile time. None with ZEM_NO_DEBUG_INFO.
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug" AND NOT ZEM_NO_DEBUG_INFO)
    target_compile_options(${name} PRIVATE -g1)
  endif()
  # Test bodies unoptimised and without libFuzzer's coverage (see
  # ZEM_TEST_CODE_OPTIONS in CMakeLists.txt).
  target_compile_options(${name} PRIVATE ${ZEM_TEST_CODE_OPTIONS})
  # Listing an executable's tests for ctest runs it once at build time, which
  # under the sanitizers costs seconds an executable; scripts/test runs the
  # executables themselves, so CI goes without (ZEM_DISCOVER_TESTS=OFF).
  if(ZEM_DISCOVER_TESTS)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS gtest)
  endif()
  # scripts/test runs the executables listed in <build>/test_executables.txt
  # in shards, not one process per test (see zem_run_tests in scripts/setup).
  set_property(GLOBAL APPEND PROPERTY ZEM_TEST_EXECUTABLES "$<TARGET_FILE:${name}>")
  get_property(deferred GLOBAL PROPERTY ZEM_TEST_LIST_DEFERRED)
  if(NOT deferred)
    set_property(GLOBAL PROPERTY ZEM_TEST_LIST_DEFERRED ON)
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL zem_write_test_list)
  endif()
endfunction()

# zem_split_normal_only(SANITIZE NORMAL source...): splits a test
# executable's sources by tests/normal_only.txt, whose patterns name the
# tests that run in the normal suite only.
# SANITIZE: the sources less those whose every test is normal-only (a
# pattern matches each Suite.Name; a parameterised test's instances share
# its Suite.Name), which the sanitizer build then does not compile: their
# tests would be filtered out of its run anyway. A source is kept when it
# has no test, a typed one, or a TEST line not of the form "TEST(Suite,
# Name)", "TEST_F(Suite, Name)" or "TEST_P(Suite, Name)".
# NORMAL: the sources holding at least one normal-only test, with the
# executable's sources that hold no test (shared helpers); empty when none
# holds one. With ZEM_NORMAL_ONLY_TESTS (scripts/test --all) the normal build
# compiles only these and runs only the normal-only tests: every test runs in
# one of CI's two builds.
function(zem_split_normal_only sanitize normal)
  set(list_file ${PROJECT_SOURCE_DIR}/tests/normal_only.txt)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
  file(STRINGS ${list_file} lines)
  set(patterns)
  foreach(line ${lines})
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line STREQUAL "")
      continue()
    endif()
    # A GoogleTest pattern (letters, digits, _ . * ?) as a regular
    # expression: * any run, ? one character.
    if(NOT line MATCHES "^[A-Za-z0-9_.*?]+$")
      message(FATAL_ERROR "tests/normal_only.txt: not a plain GoogleTest pattern: ${line}")
    endif()
    string(REPLACE "." "\\." line "${line}")
    string(REPLACE "*" ".*" line "${line}")
    string(REPLACE "?" "." line "${line}")
    list(APPEND patterns "^${line}$")
  endforeach()
  set(kept)
  set(helpers)
  set(holding)
  foreach(src ${ARGN})
    file(STRINGS ${src} tests REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\(")
    if(NOT tests)
      list(APPEND kept ${src})
      list(APPEND helpers ${src})
      continue()
    endif()
    set(all TRUE)
    set(any FALSE)
    foreach(test ${tests})
      set(matched FALSE)
      if(test MATCHES "^TEST(_F|_P)?\\(([A-Za-z0-9_]+), *([A-Za-z0-9_]+)\\)")
        set(full "${CMAKE_MATCH_2}.${CMAKE_MATCH_3}")
        foreach(pattern ${patterns})
          if(full MATCHES "${pattern}")
            set(matched TRUE)
            break()
          endif()
        endforeach()
      endif()
      if(matched)
        set(any TRUE)
      else()
        set(all FALSE)
      endif()
    endforeach()
    if(NOT all)
      list(APPEND kept ${src})
    endif()
    # The tests a source holds decide the split: a test added to it later
    # reconfigures the build (any source's, for the normal-only build).
    if(all OR ZEM_NORMAL_ONLY_TESTS)
      set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${src})
    endif()
    if(any)
      list(APPEND holding ${src})
    endif()
  endforeach()
  if(holding)
    set(${normal} ${helpers} ${holding} PARENT_SCOPE)
  else()
    set(${normal} "" PARENT_SCOPE)
  endif()
  set(${sanitize} ${kept} PARENT_SCOPE)
endfunction()

# Writes <build>/test_executables.txt, one test executable a line, once every
# zem_test line has run.
function(zem_write_test_list)
  get_property(exes GLOBAL PROPERTY ZEM_TEST_EXECUTABLES)
  list(JOIN exes "\n" content)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/test_executables.txt CONTENT "${content}\n")
endfunction()

# zem_unity_groups(TARGET BASE SIZE source...)
# Every test source parses the large GoogleTest and GoogleMock headers and
# the project's headers before its own few hundred lines (a game source the
# entity and World headers, an engine source the display's), and at -O0 the
# compiler emits each inline function a source uses once per object: so a
# target compiles as a few unity sources of about SIZE to twice SIZE files
# each (ZEM_UNITY_TEST_GROUP for test executables, ZEM_UNITY_LIBRARY_GROUP
# for libraries, whose optimised code is more of an object's time). A file's
# group comes from a hash of its name, not from its place in the sorted list:
# adding a file then changes one group, and the compiler cache still holds
# the others. The number of groups is a power of two, so it seldom changes
# as files come; when it does, every group of the target is new.
# The unity sources name their files relative to BASE (CMake's own
# UNITY_BUILD writes absolute paths, which no other checkout shares in the
# compiler cache).
#
# THE RULE for every source of a library or a test executable: files of one
# target may share a translation unit, and which ones do changes as files
# come, so names at namespace scope, anonymous namespaces and file-static
# ones included, must differ between all the files of a target (give helpers
# a name of the file's own, or put them in a namespace named after the file),
# and no file may leave a macro defined or a `using namespace` at namespace
# scope behind it for the next. Configure with -DZEM_UNITY_CHECK=ON to put
# each target's files in one group, which shows every clash at once.
function(zem_unity_groups target base size)
  list(LENGTH ARGN count)
  set(groups 1)
  math(EXPR wanted "${count} / ${size}")
  math(EXPR next "${groups} * 2")
  while(next LESS_EQUAL wanted AND NOT ZEM_UNITY_CHECK)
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
  # gcc's -Wsubobject-linkage is meant for a class in a header that holds a
  # member of a type from an anonymous namespace; in a unity source every
  # file is an included one, so a .cpp file's own classes would trip it.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set_source_files_properties(${unity_srcs} PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
  endif()
endfunction()
