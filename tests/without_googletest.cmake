# A machine without GoogleTest, as a Windows one often is: configure succeeds,
# says that the tests are off, and tovrek builds and converts.
#   cmake -DSOURCE=... -DBINARY=... -DGENERATOR=... -DCXX=... -P without_googletest.cmake
file(REMOVE_RECURSE ${BINARY})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX}
          -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DTOVREK_GTEST_SOURCE=${BINARY}/no-such-folder
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configure failed without GoogleTest:\n${out}${err}")
endif()
if(NOT "${out}${err}" MATCHES "GoogleTest was not found, so the tests are off")
  message(FATAL_ERROR "configure did not say that the tests are off:\n${out}${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY} --target tovrek RESULT_VARIABLE status
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "tovrek did not build without GoogleTest:\n${out}${err}")
endif()
execute_process(COMMAND ${BINARY}/tovrek ${SOURCE}/examples/cube.x ${BINARY}/cube.orf RESULT_VARIABLE status
                OUTPUT_VARIABLE out)
if(NOT status EQUAL 0 OR NOT out MATCHES "We're done!")
  message(FATAL_ERROR "tovrek built without GoogleTest did not convert the example: ${status}\n${out}")
endif()
file(REMOVE_RECURSE ${BINARY})
