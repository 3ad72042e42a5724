# The page's own input path in headless Chromium: keys, the mouse under
# pointer lock, a gamepad and a host key, delivered to the page, reach the program
# through the shared input ring (check-page-input --help). Included from this
# folder's CMakeLists.txt, after the page's fixture.
add_test(NAME WebPage.InputFromThePageReachesTheProgram
  COMMAND ${VINTREL_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/check-page-input ${VINTREL_WEB_DIR})
set_tests_properties(WebPage.InputFromThePageReachesTheProgram PROPERTIES LABELS web FIXTURES_REQUIRED web_page
  TIMEOUT 300)
