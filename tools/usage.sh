# shellcheck shell=bash
# The scripts beside this file source it. usage() prints a script's usage:
# the comment block at its top, after the #! line. So the usage text and
# the script's header cannot disagree.
usage() {
    awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0" >&2
}
