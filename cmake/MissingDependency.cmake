# stop_for_missing() stops the configure step when the build needs
# something it cannot find. The error names a remedy that fits the host. On
# Debian and Ubuntu, it names the tools/install-deps group that installs
# the missing tool. Elsewhere, it names what to install. It also says how to
# build without the part that needs the tool. By default, that is to build
# the program alone, which needs no developer mode.
#
#   stop_for_missing(WHAT "what is missing" GROUP group INSTALL "what to install elsewhere"
#                    [WITHOUT "how to do without it"])
function(stop_for_missing)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "WHAT;GROUP;INSTALL;WITHOUT" "")
    if(CMAKE_HOST_SYSTEM_NAME STREQUAL "Linux" AND EXISTS /etc/debian_version)
        set(remedy "Run tools/install-deps ${arg_GROUP}")
    else()
        set(remedy "Install ${arg_INSTALL}")
    endif()
    if(NOT arg_WITHOUT)
        set(arg_WITHOUT "configure without -DNUMERO_DEVELOPER_MODE=ON to build the program alone")
    endif()
    message(FATAL_ERROR "${arg_WHAT}. ${remedy}, or ${arg_WITHOUT}.")
endfunction()
