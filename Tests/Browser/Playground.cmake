# The playground page (preset wasm, build/wasm) in headless Chromium: random
# click-throughs in every language, each saved as a scenario and played by
# kvhost.exe with the DLL under Wine; the keyboard, the names, the widths, the
# policy and the replay of a loaded file. Disabled until the wasm tree is built.
find_program(KV_BROWSER_PYTHON python3 HINTS /usr/bin NO_CMAKE_FIND_ROOT_PATH DOC "Python 3 with Debian's python3-selenium")
find_program(KV_CHROMIUM chromium HINTS /usr/bin NO_CMAKE_FIND_ROOT_PATH DOC "Chromium, driven headless by the browser tests")
find_program(KV_CHROMEDRIVER chromedriver HINTS /usr/bin NO_CMAKE_FIND_ROOT_PATH DOC "chromium-driver's chromedriver")
set(KV_PLAYGROUND_PAGE ${PROJECT_SOURCE_DIR}/build/wasm/bin/KVSuiteExt-playground.html CACHE FILEPATH
    "The playground page that the browser test opens")
add_test(NAME browser.playground
         COMMAND ${KV_BROWSER_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/playground_test.py --page ${KV_PLAYGROUND_PAGE}
                 --out ${CMAKE_CURRENT_BINARY_DIR}/playground --chromium ${KV_CHROMIUM} --driver ${KV_CHROMEDRIVER}
                 -- ${KV_WINE_COMMAND} $<TARGET_FILE:kvhost>
         WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
set_tests_properties(browser.playground PROPERTIES TIMEOUT 180 FIXTURES_REQUIRED wine)
if(NOT EXISTS ${KV_PLAYGROUND_PAGE} OR NOT KV_BROWSER_PYTHON OR NOT KV_CHROMIUM OR NOT KV_CHROMEDRIVER)
  message(STATUS "browser.playground: no page at ${KV_PLAYGROUND_PAGE} (build the wasm preset first), or no "
                 "chromium, chromium-driver, python3-selenium; disabled")
  set_tests_properties(browser.playground PROPERTIES DISABLED ON)
endif()
