// Where a test program keeps every file it writes: a folder of its own in
// the build tree, which the build names (SCRATCH_FOLDER). The program makes
// it and enters it before its first test, wherever it was started from, so
// that the files it names by themselves (and the damage log the plug-in
// writes into the working folder) land there too, never in the sources.
// A shard of the program's cases run beside the others (GTEST_SHARD_INDEX)
// works in a folder of its own below it, shard-<k>. What a failing case
// leaves there stays for a developer to look at.
#pragma once

#include <filesystem>

namespace tarnvale_test {

// An absolute path (on Windows with its drive).
std::filesystem::path scratch_folder();

}  // namespace tarnvale_test
