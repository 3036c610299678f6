# shellcheck shell=bash
# Sourced by the scripts that run CI's blocks. CI runs on two cores, and its
# time goes mostly to them, so a block's processor time says more of what it
# costs than its time on the clock, which the other blocks beside it stretch.
#
# processor_time sets processor_seconds to the processor time, user and
# system, in whole seconds (rounded down), that this shell's finished child
# processes have used: those it waited for, with theirs. Called in the shell
# itself, not in $(...), whose own process has no children of its own.
# processor_time_of PID prints the same for process PID, by its number in
# the /proc mounted here (which, outside its root, is not that of
# tools/fresh-root's own namespace: it uses processor_time).
processor_time() {
    children_seconds_in /proc/self/stat
    # shellcheck disable=SC2034 # for the script that sources this
    processor_seconds=$children_seconds
}

processor_time_of() {
    children_seconds_in "/proc/$1/stat"
    echo "$children_seconds"
}

children_seconds_in() {
    local stat
    read -r stat <"$1"
    # Past the command's name, in parentheses, the state is the first field;
    # the children's user and system times are the 14th and 15th, counting
    # from it.
    read -r -a stat <<<"${stat##*) }"
    children_seconds=$(((stat[13] + stat[14]) / $(getconf CLK_TCK)))
}
