# Lockstep peers and replays need every build of a commit to compute the same
# float bits, so no build may relax IEEE arithmetic. zem_unsafe_float_flags
# names the flags in FLAGS that would: fast math in any spelling, and the
# contraction of a multiply and an add into one fused rounding.
#
# The top-level CMakeLists.txt checks every flag source of the configuration
# at its end (zem_refuse_unsafe_float_flags); run as a script
# (cmake -DFLAGS=<flags> -P float_flags.cmake) it fails on a finding, which
# is how its refusal test proves it can fail.
function(zem_unsafe_float_flags flags out)
  string(REGEX MATCHALL "(^|[ ;])(-ffast-math|-Ofast|-funsafe-math-optimizations|-ffp-contract=fast[A-Za-z-]*)"
         found "${flags}")
  list(TRANSFORM found STRIP)
  list(TRANSFORM found REPLACE "^;" "")
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Every flag this configuration passes: the flag variables of the build
# type, each directory's compile options and each target's.
function(zem_refuse_unsafe_float_flags)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
  set(flags "${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS} ${CMAKE_C_FLAGS_${config}} ${CMAKE_CXX_FLAGS_${config}}")
  set(dirs ${PROJECT_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_directory_property(options DIRECTORY ${dir} COMPILE_OPTIONS)
    get_directory_property(targets DIRECTORY ${dir} BUILDSYSTEM_TARGETS)
    get_directory_property(subdirs DIRECTORY ${dir} SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    string(APPEND flags " ${options}")
    foreach(t ${targets})
      get_target_property(options ${t} COMPILE_OPTIONS)
      if(options)
        string(APPEND flags " ${options}")
      endif()
    endforeach()
  endwhile()
  zem_unsafe_float_flags("${flags}" found)
  if(found)
    list(REMOVE_DUPLICATES found)
    message(FATAL_ERROR "The build flags relax float arithmetic (${found}): lockstep play needs every build to "
                        "compute the same bits. Remove them from CMAKE_CXX_FLAGS, CXXFLAGS or the build type's flags.")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED FLAGS)
  zem_unsafe_float_flags("${FLAGS}" found)
  if(found)
    message(FATAL_ERROR "The build flags relax float arithmetic (${found})")
  endif()
endif()
