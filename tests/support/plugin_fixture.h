// A fresh copy of the built plug-in for every test, hosted by the stand-in
// engine and entered through A6_DLLAPI, so each case starts from the state
// the game starts from: every table empty.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "standin/engine.h"

namespace tarnvale_test {

using var = std::int32_t;

// The raw var for a number the tests write as a literal (exact steps of 1/1024).
constexpr var V(double x) {
    return static_cast<var>(x * 1024.0);
}

inline std::string plugin_path() {
    return standin::program_folder() + standin::plugin_file_name();
}

class plugin_test : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(engine.load_plugin(plugin_path())) << engine.error(); }

    void TearDown() override {
        engine.unload_plugin();
        EXPECT_TRUE(engine.faults().empty()) << "the stand-in engine saw " << engine.faults().size()
                                             << " calls the real engine would reject";
    }

    std::int32_t call(const char* name, std::int32_t a = 0, std::int32_t b = 0, std::int32_t c = 0,
                      std::int32_t d = 0) {
        return engine.call(name, a, b, c, d);
    }

    // Registers a character from whole base stats; returns its id as a var.
    var character(int base1, int endurance, int base3, int speed, int base5, int base6) {
        call("stat_register_a", V(base1), V(endurance), V(base3));
        return call("stat_register_b", V(speed), V(base5), V(base6));
    }

    standin::engine engine;
};

}  // namespace tarnvale_test
