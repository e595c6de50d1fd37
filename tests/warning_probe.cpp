// Built only by the test warnings_fail_the_build, never with the rest: one
// warning of -Wextra's and one of -Wall's, each of which must stop the build
// of any target of ours.
int warning_probe(int unused_parameter) {
    int unused_variable = 0;
    return 0;
}
