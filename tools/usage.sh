# shellcheck shell=bash
# Sourced by the scripts beside it. Their usage is the comment block at the
# top of each, after the #! line, so the text and the script cannot disagree.
usage() {
    awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0" >&2
}
