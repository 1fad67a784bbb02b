# Configures the tree with the window asked for and SDL2 hidden; passes when the configure
# fails and names SDL2 and the way out.
file(REMOVE_RECURSE ${BINARY})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -G ${GENERATOR}
          -DCMAKE_CXX_COMPILER=${COMPILER} -DFONTEDIT_SDL=ON -DFONTEDIT_TESTS=OFF
          -DCMAKE_DISABLE_FIND_PACKAGE_SDL2=TRUE
  RESULT_VARIABLE result
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
file(REMOVE_RECURSE ${BINARY})
if(result EQUAL 0)
  message(FATAL_ERROR "the configure succeeded without SDL2:\n${out}")
endif()
string(REGEX REPLACE "[ \n]+" " " flat "${err}")  # CMake wraps the message
string(FIND "${flat}" "SDL2 is not found" at)
string(FIND "${flat}" "-DFONTEDIT_SDL=OFF" way_out)
if(at EQUAL -1 OR way_out EQUAL -1)
  message(FATAL_ERROR "the configure failed for another reason:\n${err}")
endif()
