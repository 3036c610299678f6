# shellcheck shell=bash
# The scripts that run CI's blocks source this file. CI runs on two cores,
# and the blocks keep them busy most of the time. So a block's processor
# time says more about its cost than its time on the clock, which the
# blocks running beside it stretch.
#
# processor_time sets processor_seconds to the processor time (user and
# system, in whole seconds, rounded down) of this shell's finished children:
# the processes it waited for, with their own children. Call it in the
# shell itself, not in $(...), because that subshell has no children.
# processor_time_of PID prints the same for process PID, from /proc/PID.
# tools/fresh-root uses processor_time instead: outside its root, /proc is
# not that of its own process namespace, so its PID names another process.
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
    # After the command's name, in parentheses, the state is the first
    # field. The children's user and system times are the 14th and 15th
    # fields, counting from the state.
    read -r -a stat <<<"${stat##*) }"
    children_seconds=$(((stat[13] + stat[14]) / $(getconf CLK_TCK)))
}
