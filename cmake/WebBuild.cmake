# The browser build (emscripten): the library, the simulated PC and the test
# program compiled to WebAssembly and served as a static page. The program's
# main() runs in a Web Worker of its own (PROXY_TO_PTHREAD) that never has to
# give control back to the page; threads need shared memory, so the page must
# be served cross-origin isolated (scripts/web-serve does that).

# Debian's emscripten runs node, which must find its modules there.
set(VINTREL_WEB_ENV ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
set(CMAKE_C_COMPILER_LAUNCHER ${VINTREL_WEB_ENV})
set(CMAKE_CXX_COMPILER_LAUNCHER ${VINTREL_WEB_ENV})
set(CMAKE_CXX_LINKER_LAUNCHER ${VINTREL_WEB_ENV})
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")

set(VINTREL_TESTS OFF CACHE BOOL "Build the automated tests" FORCE)
set(VINTREL_EXAMPLES OFF CACHE BOOL "Build the example programs" FORCE)
set(VINTREL_BENCH OFF CACHE BOOL "Build the benchmarks" FORCE)

# Native tools the build runs (vpack packs keyboard.dat): a native build's
# tools folder.
set(VINTREL_HOST_TOOLS "${CMAKE_SOURCE_DIR}/build/tools" CACHE PATH "Folder of the native build's tools")
# Total memory of the page's program: fixed, so the page's views of it never
# go stale.
set(VINTREL_WEB_MEMORY "512MB" CACHE STRING "Memory of the browser build's program")

# Sources the browser build leaves out: the SDL window and its X11 error
# handling (host/display_web.cpp and host/png_file_web.cpp stand in for the
# display and the PNG writer).
set(VINTREL_WEB_EXCLUDED "/host/(sdl_[^/]*|x11_errors)\\.cpp$")

# Vector types become wasm SIMD; fills and copies single instructions. The
# SSE headers need -msse/-msse2 to be accepted. Every address is below 4 GB
# in wasm32, so asking for low memory is asking for any memory.
add_compile_options(-pthread -msimd128 -mbulk-memory -msse -msse2)
add_compile_definitions(MAP_32BIT=0)
add_link_options(-pthread)

set(VINTREL_WEB_DIR "${CMAKE_SOURCE_DIR}/web")
# The page's start-up code inside the program's JavaScript: settings from the
# address, the file system and the browser storage.
set(VINTREL_WEB_PRE_JS "${CMAKE_SOURCE_DIR}/platform/web_pre.js")

# Makes `target` a page: TARGET.js/.wasm/.worker.js/.data beside index.html,
# with the data folder (keyboard.dat, the input scripts) preloaded as /data.
function(vintrel_web_page target)
  set(data_dir ${CMAKE_BINARY_DIR}/web-data)
  set(keyboard_dat ${data_dir}/keyboard.dat)
  file(GLOB layouts CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/layouts/*.cfg)
  file(GLOB scripts CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/test/*.vscript)
  set(vpack ${VINTREL_HOST_TOOLS}/vpack)
  add_custom_command(OUTPUT ${keyboard_dat}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${data_dir}
    COMMAND ${vpack} keyboard ${keyboard_dat} ${layouts}
    COMMAND ${CMAKE_COMMAND} -E copy ${scripts} ${data_dir}
    DEPENDS ${vpack} ${layouts} ${scripts} VERBATIM)
  add_custom_target(${target}_web_data DEPENDS ${keyboard_dat})
  add_dependencies(${target} ${target}_web_data)

  target_link_options(${target} PRIVATE
    -sPROXY_TO_PTHREAD=1
    -sPTHREAD_POOL_SIZE=6
    -sINITIAL_MEMORY=${VINTREL_WEB_MEMORY}
    -sALLOW_MEMORY_GROWTH=0
    -sALLOW_TABLE_GROWTH=1
    -sEXIT_RUNTIME=1
    -sTOTAL_STACK=8MB
    -sDEFAULT_PTHREAD_STACK_SIZE=2MB
    -sFORCE_FILESYSTEM=1
    -lidbfs.js
    "-sEXPORTED_RUNTIME_METHODS=['FS','IDBFS','ENV','callMain','addRunDependency','removeRunDependency']"
    "-sEXPORTED_FUNCTIONS=['_main','_malloc','_free']"
    --pre-js ${VINTREL_WEB_PRE_JS}
    --preload-file ${data_dir}@/data)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${VINTREL_WEB_PRE_JS} ${keyboard_dat})
  set_target_properties(${target} PROPERTIES SUFFIX ".js")

  # The page itself: everything in web/ beside the program.
  file(GLOB page_files CONFIGURE_DEPENDS ${VINTREL_WEB_DIR}/*)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy ${page_files} $<TARGET_FILE_DIR:${target}>
    VERBATIM)
endfunction()
