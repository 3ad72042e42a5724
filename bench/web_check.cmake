# The browser test of web_rates (included by tests/web/CMakeLists.txt, so
# only where emscripten and Chromium are found): the browser build draws every
# case's picture as the native build does. It builds in the browser build
# folder, which other tests build in too: one at a time there.
include(${CMAKE_CURRENT_LIST_DIR}/web_rates.cmake)
add_test(NAME WebRates.PicturesMatchNative
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/web_check $<TARGET_FILE:web_rates> ${VINTREL_WEB_DIR})
set_tests_properties(WebRates.PicturesMatchNative PROPERTIES
  LABELS web TIMEOUT 600 FIXTURES_REQUIRED web_page RESOURCE_LOCK build_web)
