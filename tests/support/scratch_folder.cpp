#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>

#ifndef SCRATCH_FOLDER
#error "the build names each test program's scratch folder (SCRATCH_FOLDER)"
#endif

namespace tarnvale_test {

std::filesystem::path scratch_folder() {
    std::filesystem::path folder = std::filesystem::absolute(SCRATCH_FOLDER);
    // A shard of the program's cases works beside the others in a folder
    // of its own, so that no two write the same file at once.
    const char* shards = std::getenv("GTEST_TOTAL_SHARDS");
    const char* shard = std::getenv("GTEST_SHARD_INDEX");
    if (shards != nullptr && shard != nullptr && std::string_view(shards) != "1")
        folder /= std::string("shard-") + shard;
    return folder;
}

namespace {

class enter_scratch_folder : public ::testing::Environment {
  public:
    void SetUp() override {
        std::error_code error;
        std::filesystem::create_directories(scratch_folder(), error);
        if (!error) std::filesystem::current_path(scratch_folder(), error);
        ASSERT_FALSE(error) << "cannot work in " << scratch_folder().string() << ": "
                            << error.message();
    }
};

// Registered before main runs: gtest_main then sets it up before any test.
::testing::Environment* const entered =
    ::testing::AddGlobalTestEnvironment(new enter_scratch_folder);

}  // namespace
}  // namespace tarnvale_test
