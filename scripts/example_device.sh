# shellcheck shell=bash disable=SC2034  # set for the scripts that source this
# The example timer the README shows, in the program's screenshots and in the
# week plan's picture: load 1 every day 7:00-22:30, load 2 on Monday
# mornings, load 3 on Saturdays, load 4 on Sunday at noon; the rest erased.
# Loads 1 and 3 are on, the clock at Wednesday 12:30.
LANVIK_EXAMPLE_EVENTS="28070000 08161e00 61060f00 41080000 a60a0000 86122d1e e70c0000 c70d1e00"
LANVIK_EXAMPLE_IMAGE="f5 01000100 001e0c03 ${LANVIK_EXAMPLE_EVENTS} $(printf 'ff%.0s' {1..32}) 50"
LANVIK_EXAMPLE_IMAGE=${LANVIK_EXAMPLE_IMAGE// /}
