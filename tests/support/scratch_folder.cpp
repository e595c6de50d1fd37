#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <system_error>

#ifndef SCRATCH_FOLDER
#error "the build names each test program's scratch folder (SCRATCH_FOLDER)"
#endif

namespace tarnvale_test {

std::filesystem::path scratch_folder() {
    return std::filesystem::absolute(SCRATCH_FOLDER);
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
