# The browser build's unit tests (unit_build.cmake) built in the page's build
# folder and run under node: the interpreter against the wasm translation of
# generated code, compiled sprites against draw_sprite, the stretchers.
# Included from this folder's CMakeLists.txt, after the page's fixture.
add_test(NAME WebUnit.Builds
  COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs
          ${CMAKE_COMMAND} --build ${VINTREL_WEB_DIR} --target vintrel-web-unit)
# One build at a time in the page's build folder.
set_tests_properties(WebUnit.Builds PROPERTIES LABELS web FIXTURES_REQUIRED web_page FIXTURES_SETUP web_unit
  RESOURCE_LOCK build_web TIMEOUT 900)
add_test(NAME WebUnit.ProcessorTests COMMAND ${VINTREL_NODE} ${VINTREL_WEB_DIR}/tests/web/vintrel-web-unit.js)
set_tests_properties(WebUnit.ProcessorTests PROPERTIES LABELS web FIXTURES_REQUIRED web_unit TIMEOUT 300)
