# Makes a font file from its text source and fails when it differs from the committed one.
#   cmake -DTOOL=fontedit-font -DSOURCE=x.txt -DCOMMITTED=x.set -DOUT=built.set
#         [-DSTAMP=file] -P check_data.cmake
foreach(var TOOL SOURCE COMMITTED OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_data.cmake: ${var} not given")
  endif()
endforeach()
get_filename_component(out_dir ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${out_dir})
execute_process(COMMAND ${TOOL} convert ${SOURCE} ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TOOL} convert ${SOURCE} failed (${rc})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${COMMITTED} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${COMMITTED} differs from ${OUT}, made from ${SOURCE}.\n"
                      "Rebuild it with: fontedit-font convert ${SOURCE} ${COMMITTED}")
endif()
if(DEFINED STAMP)
  file(TOUCH ${STAMP})
endif()
