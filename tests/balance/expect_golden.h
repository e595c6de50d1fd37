// A program's output against its golden file in the balance tests' data
// folder; with TARNVALE_WRITE_GOLDENS naming a folder, the output is
// written there as the golden file instead (balance/README.md).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/child_process.h"
#include "support/golden_difference.h"

namespace tarnvale_test {

inline void expect_golden(const std::string& name, const std::string& output) {
    if (const char* folder = std::getenv("TARNVALE_WRITE_GOLDENS")) {
        write_file(std::string(folder) + "/" + name, output);
        return;
    }
    const std::string difference =
        golden_difference(read_file(program_folder() + "balance_data/golden/" + name), output);
    if (!difference.empty()) ADD_FAILURE() << "golden/" << name << ": " << difference;
}

}  // namespace tarnvale_test
