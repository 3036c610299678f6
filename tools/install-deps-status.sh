# shellcheck shell=sh
# The statuses tools/install-deps ends with where this release cannot have
# what a group needs. This file is the one place they are written. A wrong
# call ends it with 2. Any other failure ends it with the failing command's
# own status (apt-get's 100, say). .ci/refused and .ci/where-carried source
# this file too: the statuses tell them a block that must stop here from a
# block that failed.
# shellcheck disable=SC2034 # read by the scripts that source this file
LACKS_PACKAGE=3 # the release carries no package that a group needs
# shellcheck disable=SC2034
OLDER_CMAKE=4 # its CMake is older than the presets need
