# shellcheck shell=sh
# How tools/install-deps ends where this release cannot have what a group
# needs, besides 1 for its other failures and 2 for a wrong call: the one
# place these statuses are written. It ends with them, and .ci/refused and
# .ci/where-carried, which source this file too, tell by them a block that
# must stop here from one that failed.
# shellcheck disable=SC2034 # read by the scripts that source this file
LACKS_PACKAGE=3 # the release carries no package that a group needs
# shellcheck disable=SC2034
OLDER_CMAKE=4 # its CMake is older than the presets need
