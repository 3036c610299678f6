# Runs the Windows build's tests under Wine. The build makes one Wine prefix
# inside the build tree. One wine server serves the whole test run, and the
# wine_server_stop test ends it afterwards.
find_program(NUMERO_WINE NAMES wine)
if(NOT NUMERO_WINE)
    stop_for_missing(WHAT "Testing the Windows build here needs Wine" GROUP windows INSTALL "Wine")
endif()

set(wine "${PROJECT_SOURCE_DIR}/tools/wine")
set(wine_prefix "${CMAKE_BINARY_DIR}/wineprefix")
set(CMAKE_CROSSCOMPILING_EMULATOR "${wine};${wine_prefix};run")

add_custom_command(OUTPUT "${wine_prefix}/system.reg"
    COMMAND "${wine}" "${wine_prefix}" init
    COMMENT "Creating the Wine prefix for the tests")
add_custom_target(wine_prefix ALL DEPENDS "${wine_prefix}/system.reg")

add_test(NAME wine_server_stop COMMAND "${wine}" "${wine_prefix}" stop)
set_tests_properties(wine_server_stop PROPERTIES FIXTURES_CLEANUP wine)
set(NUMERO_TEST_FIXTURES wine)
