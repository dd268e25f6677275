# Expects the float flag check to refuse each relaxing flag and to pass the
# flags the build itself states.
foreach(flags "-O2 -ffast-math" "-Ofast" "-g -funsafe-math-optimizations" "-ffp-contract=fast -O1"
              "-O2 -ffp-contract=fast-honor-pragmas")
  execute_process(COMMAND ${CMAKE_COMMAND} "-DFLAGS=${flags}" -P ${CHECK} RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(rc EQUAL 0 OR NOT err MATCHES "relax float arithmetic")
    message(FATAL_ERROR "The float flag check did not refuse '${flags}' (status ${rc}):\n${err}")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} "-DFLAGS=-O2 -fno-fast-math -ffp-contract=off -msse2 -mfpmath=sse"
                        -P ${CHECK} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "The float flag check refused the build's own flags:\n${err}")
endif()
