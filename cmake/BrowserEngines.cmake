# The browser engines the page is tested in, each where it is found here:
# NUMERO_PAGE_ENGINES lists them, by the names platforms.txt gives them (in
# lower case: chromium), and for each one, NUMERO_PAGE_<name> (as
# NUMERO_PAGE_chromium) holds the arguments that tell
# tests/program/page_test.mjs (and the benchmark's page_ratios.mjs) where
# its browser, and any driver, are. The engines, and how each is found, are
# platforms.txt's browser entries; tools/install-deps browsers installs each
# where the release carries it. One that is missing is left out, and the
# configure step says so, with the setting that names it, whose name holds
# the engine's name in upper case: NUMERO_<NAME>_BROWSER (as
# NUMERO_CHROMIUM_BROWSER), or NUMERO_<NAME>_DRIVER for its driver.
execute_process(
    COMMAND sh "${PROJECT_SOURCE_DIR}/tools/platforms-table" browser title programs folders driver display
    OUTPUT_VARIABLE entries
    RESULT_VARIABLE read)
if(NOT read EQUAL 0)
    message(FATAL_ERROR "tools/platforms-table could not read platforms.txt: ${read}")
endif()
# Only the last newline goes: a last entry without a driver or a display
# ends in tabs, the empty fields that the list below keeps.
string(REGEX REPLACE "\n$" "" entries "${entries}")
string(REPLACE "\n" ";" entries "${entries}")

find_program(NUMERO_XVFB NAMES Xvfb)
set(NUMERO_PAGE_ENGINES)
set(titles)
foreach(entry IN LISTS entries)
    string(REPLACE "\t" ";" fields "${entry}")
    list(GET fields 0 engine)
    list(GET fields 1 title)
    list(GET fields 2 browser_names)
    list(GET fields 3 folder_globs)
    list(GET fields 4 driver_name)
    list(GET fields 5 display)
    list(APPEND titles "${title}")
    string(TOUPPER "${engine}" upper)
    separate_arguments(browser_names UNIX_COMMAND "${browser_names}")
    separate_arguments(folder_globs UNIX_COMMAND "${folder_globs}")
    set(folders)
    if(folder_globs)
        file(GLOB folders ${folder_globs})
    endif()
    find_program(NUMERO_${upper}_BROWSER NAMES ${browser_names} PATHS ${folders})
    set(needs NUMERO_${upper}_BROWSER)
    set(arguments --engine ${engine} --browser "${NUMERO_${upper}_BROWSER}")
    if(driver_name)
        find_program(NUMERO_${upper}_DRIVER NAMES ${driver_name})
        list(APPEND needs NUMERO_${upper}_DRIVER)
        list(APPEND arguments --driver "${NUMERO_${upper}_DRIVER}")
    endif()
    if(display)
        list(APPEND needs NUMERO_XVFB)
    endif()
    set(found TRUE)
    foreach(needed IN LISTS needs)
        if(NOT ${needed})
            message(STATUS "The page is not tested in ${engine}: no ${needed} here (set it to name one)")
            set(found FALSE)
            break()
        endif()
    endforeach()
    if(found)
        list(APPEND NUMERO_PAGE_ENGINES ${engine})
        set(NUMERO_PAGE_${engine} ${arguments})
    endif()
endforeach()
if(NOT NUMERO_PAGE_ENGINES)
    list(JOIN titles ", " titles)
    stop_for_missing(WHAT "The page's tests need a browser, one of: ${titles}" GROUP browsers
        INSTALL "one of them, or name its program with -DNUMERO_<ENGINE>_BROWSER=...")
endif()
message(STATUS "The page is tested in: ${NUMERO_PAGE_ENGINES}")
