# The browser build's unit tests, run under node: the processor layer's
# tests (interpreter against the wasm translation, compiled sprites against
# draw_sprite, the line stretchers) built with emscripten, GoogleTest built
# from Debian's source. Built on request (the target vintrel-web-unit), not
# by every browser build.
set(VINTREL_GTEST_SOURCE /usr/src/googletest/googletest CACHE PATH "GoogleTest's source (Debian's libgtest-dev)")
if(NOT EXISTS ${VINTREL_GTEST_SOURCE}/src/gtest-all.cc)
  message(STATUS "Browser unit tests left out: no GoogleTest source in ${VINTREL_GTEST_SOURCE}")
  return()
endif()

add_library(vintrel_web_gtest STATIC EXCLUDE_FROM_ALL
  ${VINTREL_GTEST_SOURCE}/src/gtest-all.cc ${VINTREL_GTEST_SOURCE}/src/gtest_main.cc)
target_include_directories(vintrel_web_gtest SYSTEM PUBLIC ${VINTREL_GTEST_SOURCE}/include
  PRIVATE ${VINTREL_GTEST_SOURCE})

# The test files shared with the native build.
set(VINTREL_WEB_UNIT_TESTS test_cpu_exec test_cpu_exec_agreement test_compiled test_stretch test_machine)
set(web_unit_sources ${CMAKE_CURRENT_LIST_DIR}/unit_library_state.cpp)
foreach(name ${VINTREL_WEB_UNIT_TESTS})
  list(APPEND web_unit_sources ${CMAKE_SOURCE_DIR}/tests/${name}.cpp)
endforeach()
add_executable(vintrel-web-unit EXCLUDE_FROM_ALL ${web_unit_sources})
target_link_libraries(vintrel-web-unit PRIVATE vintrel vintrel_web_gtest)
target_include_directories(vintrel-web-unit PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR})
target_compile_definitions(vintrel-web-unit PRIVATE VINTREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                                    VINTREL_BINARY_DIR="${CMAKE_BINARY_DIR}")
# main() in a worker of its own, as in the page; the host's files as they
# are (NODERAWFS); the exit status is the tests' verdict.
target_link_options(vintrel-web-unit PRIVATE
  -sENVIRONMENT=node -sNODERAWFS=1 -sPROXY_TO_PTHREAD=1 -sPTHREAD_POOL_SIZE=4 -sEXIT_RUNTIME=1
  -sINITIAL_MEMORY=256MB -sALLOW_MEMORY_GROWTH=0 -sALLOW_TABLE_GROWTH=1 -sTOTAL_STACK=8MB
  --pre-js ${CMAKE_CURRENT_LIST_DIR}/unit_pre.js)
set_property(TARGET vintrel-web-unit APPEND PROPERTY LINK_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/unit_pre.js)
set_target_properties(vintrel-web-unit PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/web)
