// Built only by the test balance_sources_refuse_an_implicit_conversion,
// never with the rest, in the workbench's folder: a narrowing and a change
// of sign left implicit, each of which must stop the build of any source of
// balance/.
#include <cstddef>

short conversion_probe_narrows(long long n) {
    return n;
}

std::size_t conversion_probe_changes_sign(int i) {
    return i;
}
