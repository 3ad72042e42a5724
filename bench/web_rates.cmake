# web_rates: the drawing rates measured alike natively and in the browser,
# one plain timing harness built by both builds (bench/web_run.py runs the
# browser one in headless Chromium, scripts/run-bench sets the two side by
# side). Included by the benchmarks and by the browser tests, which compare
# the pictures of both builds; made once.
if(TARGET web_rates)
  return()
endif()
add_executable(web_rates ${CMAKE_CURRENT_LIST_DIR}/web_rates.cpp)
target_link_libraries(web_rates PRIVATE vintrel)
target_include_directories(web_rates PRIVATE ${PROJECT_SOURCE_DIR})
set_target_properties(web_rates PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
if(EMSCRIPTEN)
  # main() in a worker of its own that never has to yield; fixed memory, as
  # growing shared memory slows every access.
  target_link_options(web_rates PRIVATE -sPROXY_TO_PTHREAD=1 -sEXIT_RUNTIME=1 -sINITIAL_MEMORY=256MB
    -sALLOW_MEMORY_GROWTH=0 -sALLOW_TABLE_GROWTH=1 -sPTHREAD_POOL_SIZE=4)
  # Built on request only (make bench-web), not by every browser build.
  set_target_properties(web_rates PROPERTIES SUFFIX ".js" EXCLUDE_FROM_ALL ON)
  add_custom_command(TARGET web_rates POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_LIST_DIR}/web_rates.html ${CMAKE_BINARY_DIR}/bench
    VERBATIM)
endif()
