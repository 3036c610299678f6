# The browser engines the page is tested in, each where it is found here:
# NUMERO_PAGE_ENGINES lists them, and for each ENGINE, NUMERO_PAGE_<ENGINE>
# holds the arguments that tell tests/program/page_test.mjs (and the
# benchmark's page_ratios.mjs) where its browser, and any driver, are.
# tools/install-deps browsers installs each engine where the release
# carries it; one that is missing is left out, and the configure step says so.
find_program(NUMERO_CHROMIUM NAMES chromium chromium-browser)
find_program(NUMERO_FIREFOX NAMES firefox-esr firefox)
# WebKitGTK's MiniBrowser is in its library folder, for which the
# library's API version and the host's triple stand in the path.
file(GLOB minibrowser_folders /usr/lib/*/webkit2gtk-4.* /usr/libexec/webkit2gtk-4.*)
find_program(NUMERO_MINIBROWSER NAMES MiniBrowser PATHS ${minibrowser_folders})
find_program(NUMERO_WEBKIT_DRIVER NAMES WebKitWebDriver)
find_program(NUMERO_XVFB NAMES Xvfb)

set(NUMERO_PAGE_ENGINES)
function(page_engine engine)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "NEEDS;ARGS")
    foreach(needed IN LISTS arg_NEEDS)
        if(NOT ${needed})
            string(REPLACE "NUMERO_" "" what "${needed}")
            string(TOLOWER "${what}" what)
            message(STATUS "The page is not tested in ${engine}: no ${what} here (set ${needed} to name it)")
            return()
        endif()
    endforeach()
    set(NUMERO_PAGE_ENGINES ${NUMERO_PAGE_ENGINES} ${engine} PARENT_SCOPE)
    set(NUMERO_PAGE_${engine} --engine ${engine} ${arg_ARGS} PARENT_SCOPE)
endfunction()
page_engine(chromium NEEDS NUMERO_CHROMIUM ARGS --browser "${NUMERO_CHROMIUM}")
page_engine(firefox NEEDS NUMERO_FIREFOX ARGS --browser "${NUMERO_FIREFOX}")
page_engine(webkit NEEDS NUMERO_MINIBROWSER NUMERO_WEBKIT_DRIVER NUMERO_XVFB
    ARGS --browser "${NUMERO_MINIBROWSER}" --driver "${NUMERO_WEBKIT_DRIVER}")
if(NOT NUMERO_PAGE_ENGINES)
    stop_for_missing(WHAT "The page's tests need a browser: Chromium, Firefox or WebKitGTK" GROUP browsers
        INSTALL "Chromium or Firefox, or name one with -DNUMERO_CHROMIUM=... or -DNUMERO_FIREFOX=...")
endif()
message(STATUS "The page is tested in: ${NUMERO_PAGE_ENGINES}")
