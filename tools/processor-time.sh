# shellcheck shell=bash
# Sourced by the scripts that run CI's blocks. CI's time goes mostly to the
# processors, two of them, so a block's processor time says more of what it
# costs than its time on the clock, which the other blocks beside it stretch.
#
# processor_time_of PID prints the processor time, user and system, in whole
# seconds (rounded down), that the finished child processes of PID have
# used: those it waited for, with theirs. processor_time sets
# processor_seconds to this shell's.
processor_time_of() {
    local stat
    read -r stat <"/proc/$1/stat"
    # Past the command's name, in parentheses, the state is the first field;
    # the children's user and system times are the 14th and 15th after it.
    read -r -a stat <<<"${stat##*) }"
    echo $(((stat[13] + stat[14]) / $(getconf CLK_TCK)))
}

processor_time() {
    # $$ is this shell's, in the command substitution too.
    # shellcheck disable=SC2034 # for the script that sources this
    processor_seconds=$(processor_time_of $$)
}
