#!/bin/sh
# Runs a Windows test program under wine, on two of the machine's processors,
# its output through a file in the suite's scratch folder (the working
# folder) and then shown.
#
# The first wine program of a session starts wineserver and wine's own
# services, which inherit its standard output and stay as long as any wine
# program of the suite runs. Were that output ctest's pipe, ctest would wait
# for them to let go of it long after the suite had passed, and time it out.
#
# Wine's locks and condition variables slow down badly when many threads
# contend for them: the workbench's sweeps, taking every processor by
# default, run some ten times slower on fifteen threads than on one. Two
# processors, a pair picked by the process number so that the suites side by
# side spread over the machine, keep the default threads few; a test that
# asks for more threads still gets them.
output=".wine-output.$$"
cpus=$(nproc)
if [ "$cpus" -gt 2 ] && command -v taskset >/dev/null 2>&1; then
  first=$(($$ % (cpus - 1)))
  set -- taskset -c "$first-$((first + 1))" wine "$@"
else
  set -- wine "$@"
fi
"$@" >"$output" 2>&1 </dev/null
status=$?
cat "$output"
rm -f "$output"
exit "$status"
