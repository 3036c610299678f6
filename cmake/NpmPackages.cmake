# add_npm_packages() adds a custom command that installs the npm packages
# that a package-lock.json pins, for a target to depend on.
# tools/npm-install.mjs fetches them into PREFIX/node_modules and keeps the
# tarballs' cache in PREFIX/cache. The command runs again whenever the lock
# file, its package.json or the fetcher changes. OUTPUT is the stamp file
# the command leaves. OMIT_DEV leaves out the devDependencies. The function
# needs NUMERO_NODE.
#
#   add_npm_packages(OUTPUT stamp LOCK folder-of-the-lock PREFIX folder
#       COMMENT text [OMIT_DEV])
function(add_npm_packages)
    cmake_parse_arguments(PARSE_ARGV 0 arg "OMIT_DEV" "OUTPUT;LOCK;PREFIX;COMMENT" "")
    set(fetcher "${PROJECT_SOURCE_DIR}/tools/npm-install.mjs")
    set(omitted)
    if(arg_OMIT_DEV)
        set(omitted --omit-dev)
    endif()
    add_custom_command(OUTPUT "${arg_OUTPUT}"
        COMMAND "${NUMERO_NODE}" "${fetcher}" --lock "${arg_LOCK}" --prefix "${arg_PREFIX}"
            --cache "${arg_PREFIX}/cache" ${omitted}
        COMMAND "${CMAKE_COMMAND}" -E touch "${arg_OUTPUT}"
        DEPENDS "${arg_LOCK}/package.json" "${arg_LOCK}/package-lock.json" "${fetcher}"
        COMMENT "${arg_COMMENT}")
endfunction()
