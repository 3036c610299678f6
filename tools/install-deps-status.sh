# shellcheck shell=sh
# The statuses that tools/install-deps ends with where this release cannot
# have what a group needs. They are defined here and nowhere else. A wrong
# call ends install-deps with status 2. Other failures end it with status 1,
# or with the failing command's own status (apt-get's 100, for example).
# .ci/refused and .ci/where-carried source this file too. The statuses let
# them tell a block that must stop here from a block that failed.
# shellcheck disable=SC2034 # read by the scripts that source this file
LACKS_PACKAGE=3 # the release carries no package that a group needs
# shellcheck disable=SC2034
OLDER_CMAKE=4 # the CMake is older than the presets need
