// A size of memory as the command line writes it (--memory): a whole
// number of bytes, or of K, M, G or T (1024, 1024^2, 1024^3, 1024^4
// bytes), such as 512M or 4G.
#pragma once

#include <cstdint>
#include <string>

namespace tarnvale_balance {

// The bytes; a size that cannot be read, or below a megabyte, is a
// usage_error naming what was expected.
std::uint64_t read_memory_size(const std::string& words);

}  // namespace tarnvale_balance
