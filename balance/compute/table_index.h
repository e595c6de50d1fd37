// The roster's entries name each other, and a fight its fighters, rounds
// and attacks, by int indexes (-1 standing for none): entry() takes such an
// index, never negative where it is used, to a vector's element.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <vector>

namespace tarnvale_balance {

template <class T>
const T& entry(const std::vector<T>& table, int i) {
    assert(i >= 0);
    return table[static_cast<std::size_t>(i)];
}

template <class T>
T& entry(std::vector<T>& table, int i) {
    assert(i >= 0);
    return table[static_cast<std::size_t>(i)];
}

template <class T, std::size_t n>
const T& entry(const std::array<T, n>& table, int i) {
    assert(i >= 0);
    return table[static_cast<std::size_t>(i)];
}

// A table of flags by the same indexes (std::vector<bool> hands out proxies,
// not references).
inline std::vector<bool>::reference entry(std::vector<bool>& table, int i) {
    assert(i >= 0);
    return table[static_cast<std::size_t>(i)];
}

}  // namespace tarnvale_balance
