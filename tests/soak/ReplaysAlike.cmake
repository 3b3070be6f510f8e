# Runs the simulation's trace of each seed in two processes, which must do the same: a fault that a
# seed finds is traced by running it again. Addresses are left out, as the heap's differ.
foreach(seed IN LISTS SEEDS)
  set(traces)
  foreach(run 1 2)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env SOAK_TRACE=1 ${SOAK} ${seed} 1 1
                    OUTPUT_VARIABLE trace ERROR_VARIABLE trace RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "seed ${seed} fails:\n${trace}")
    endif()
    string(REGEX REPLACE "0x[0-9a-f]+" "0x" trace "${trace}")
    list(APPEND traces "${trace}")
  endforeach()
  list(GET traces 0 first)
  list(GET traces 1 second)
  if(NOT first STREQUAL second)
    message(FATAL_ERROR "seed ${seed} does not run alike twice")
  endif()
endforeach()
