# The static checks, as tests labelled "lint". Each fails on any finding.
# - clang-format checks the layout of the C++ in src/, tests/ and bench/.
# - clang-tidy checks the .cpp files there, with this build's compile
#   commands.
# - cppcheck checks the program in src/, whose pause uses the POSIX
#   terminal interface.
# - shellcheck checks the shell scripts; pyflakes and black check the
#   Python.
# - prettier and eslint (eslint.config.mjs) check the JavaScript.
# tools/install-deps gates installs every tool but prettier and eslint. The
# build fetches those two into the build folder (tools/npm-install.mjs), at
# the versions that tools/javascript/package-lock.json pins. The target
# "format" rewrites the C++, the Python and the JavaScript in place.
find_program(NUMERO_CLANG_FORMAT NAMES clang-format)
find_program(NUMERO_CLANG_TIDY NAMES clang-tidy)
find_program(NUMERO_CPPCHECK NAMES cppcheck)
find_program(NUMERO_SHELLCHECK NAMES shellcheck)
find_program(NUMERO_PYFLAKES NAMES pyflakes3 pyflakes)
find_program(NUMERO_BLACK NAMES black)
find_program(NUMERO_NODE NAMES node nodejs)
foreach(tool IN ITEMS CLANG_FORMAT CLANG_TIDY CPPCHECK SHELLCHECK PYFLAKES BLACK NODE)
    if(NOT NUMERO_${tool})
        string(TOLOWER "${tool}" name)
        string(REPLACE "_" "-" name "${name}")
        stop_for_missing(WHAT "The static checks need ${name}" GROUP gates INSTALL "${name}"
            WITHOUT "configure with -DNUMERO_LINT=OFF")
    endif()
endforeach()

set(sources_dir "${PROJECT_SOURCE_DIR}")
file(GLOB_RECURSE lint_sources CONFIGURE_DEPENDS
    "${sources_dir}/src/*.cpp" "${sources_dir}/tests/*.cpp" "${sources_dir}/bench/*.cpp")
file(GLOB_RECURSE lint_headers CONFIGURE_DEPENDS
    "${sources_dir}/src/*.h" "${sources_dir}/tests/*.h" "${sources_dir}/bench/*.h")

add_test(NAME clang_format
    COMMAND "${NUMERO_CLANG_FORMAT}" --dry-run --Werror ${lint_sources} ${lint_headers})
add_test(NAME clang_tidy
    COMMAND "${NUMERO_CLANG_TIDY}" -p "${CMAKE_BINARY_DIR}" --quiet --warnings-as-errors=*
        ${lint_sources})
# From version 2.11 on, cppcheck by default follows only a limited number of
# branches in a function, and it reports that in a note that fails the
# check. The pause's signal handling has more branches. So every branch is
# checked with --check-level=exhaustive. Older versions have no such limit,
# and would refuse the option.
set(cppcheck_level)
execute_process(COMMAND "${NUMERO_CPPCHECK}" --version OUTPUT_VARIABLE cppcheck_version)
if(cppcheck_version MATCHES "([0-9]+\\.[0-9]+)" AND CMAKE_MATCH_1 VERSION_GREATER_EQUAL 2.11)
    set(cppcheck_level --check-level=exhaustive)
endif()
add_test(NAME cppcheck
    COMMAND "${NUMERO_CPPCHECK}" --project=${CMAKE_BINARY_DIR}/compile_commands.json
        --file-filter=${sources_dir}/src/* --library=posix ${cppcheck_level}
        --enable=warning,style,performance,portability --inline-suppr
        --suppress=missingIncludeSystem --error-exitcode=1 --quiet)

file(GLOB shell_scripts LIST_DIRECTORIES false CONFIGURE_DEPENDS "${sources_dir}/tools/*" "${sources_dir}/.ci/*")
list(FILTER shell_scripts EXCLUDE REGEX "\\.(py|mjs)$")
file(GLOB_RECURSE python_scripts CONFIGURE_DEPENDS
    "${sources_dir}/tests/*.py" "${sources_dir}/bench/*.py" "${sources_dir}/tools/*.py")
# .shellcheckrc has it follow what the scripts source.
add_test(NAME shellcheck COMMAND "${NUMERO_SHELLCHECK}" ${shell_scripts})
add_test(NAME pyflakes COMMAND "${NUMERO_PYFLAKES}" ${python_scripts})
# black reads its settings from pyproject.toml, and keeps its cache in the build tree.
add_test(NAME black COMMAND "${NUMERO_BLACK}" --check --diff --quiet ${python_scripts}
    WORKING_DIRECTORY "${sources_dir}")
set_tests_properties(black PROPERTIES ENVIRONMENT "BLACK_CACHE_DIR=${CMAKE_BINARY_DIR}/black-cache")

include(NpmPackages)
set(javascript_tools "${CMAKE_BINARY_DIR}/javascript-checks")
add_npm_packages(OUTPUT "${javascript_tools}/installed" LOCK "${sources_dir}/tools/javascript"
    PREFIX "${javascript_tools}" COMMENT "Installing prettier and eslint, as tools/javascript/package-lock.json pins them")
add_custom_target(javascript_checks ALL DEPENDS "${javascript_tools}/installed")
set(prettier "${NUMERO_NODE}" "${javascript_tools}/node_modules/prettier/bin/prettier.cjs")
# The page's folders are listed one level deep, and web/node_modules is
# excluded: an npm install in web/ puts third-party modules there.
file(GLOB javascript CONFIGURE_DEPENDS "${sources_dir}/web/*/*.mjs")
list(FILTER javascript EXCLUDE REGEX "/web/node_modules/")
file(GLOB_RECURSE tests_and_benchmarks CONFIGURE_DEPENDS "${sources_dir}/tests/*.mjs" "${sources_dir}/bench/*.mjs")
file(GLOB tools CONFIGURE_DEPENDS "${sources_dir}/tools/*.mjs")
list(APPEND javascript ${tests_and_benchmarks} ${tools})
list(APPEND javascript "${sources_dir}/eslint.config.mjs")
# Both read their settings (.prettierrc.json, eslint.config.mjs) from the source folder.
add_test(NAME prettier COMMAND ${prettier} --check ${javascript} WORKING_DIRECTORY "${sources_dir}")
add_test(NAME eslint
    COMMAND "${NUMERO_NODE}" "${javascript_tools}/node_modules/eslint/bin/eslint.js" --max-warnings 0 ${javascript}
    WORKING_DIRECTORY "${sources_dir}")
set_tests_properties(clang_format clang_tidy cppcheck shellcheck pyflakes black prettier eslint PROPERTIES LABELS lint)

add_custom_target(format
    COMMAND "${NUMERO_CLANG_FORMAT}" -i ${lint_sources} ${lint_headers}
    COMMAND "${CMAKE_COMMAND}" -E env "BLACK_CACHE_DIR=${CMAKE_BINARY_DIR}/black-cache"
        "${NUMERO_BLACK}" --quiet ${python_scripts}
    COMMAND ${prettier} --write --log-level warn ${javascript}
    WORKING_DIRECTORY "${sources_dir}"
    DEPENDS javascript_checks
    COMMENT "Laying out the C++, the Python and the JavaScript in place")
