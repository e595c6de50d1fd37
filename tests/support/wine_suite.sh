#!/bin/sh
# Runs a Windows test program under wine, its output through a file in the
# suite's scratch folder (the working folder) and then shown.
#
# The first wine program of a session starts wineserver and wine's own
# services, which inherit its standard output and stay as long as any wine
# program of the suite runs. Were that output ctest's pipe, ctest would wait
# for them to let go of it long after the suite had passed, and time it out.
output=".wine-output.$$"
wine "$@" >"$output" 2>&1 </dev/null
status=$?
cat "$output"
rm -f "$output"
exit "$status"
