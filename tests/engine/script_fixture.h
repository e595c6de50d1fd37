// The fixtures of the start-up script's tests: a script whose printed lines
// and errors the test reads, run on a fresh copy of the plug-in, and a table
// of bad scripts each refused with its errors before anything of it runs.
#pragma once

#include <string>
#include <vector>

#include "standin/script.h"
#include "support/plugin_fixture.h"

namespace tarnvale_test {

// A script whose printed lines and reported errors the test reads.
struct captured_script {
    std::vector<std::string> printed, reported;
    standin::script script{{[this](const std::string& line) { printed.push_back(line); },
                            [this](const std::string& error) { reported.push_back(error); }}};
};

class start_up_script : public plugin_test, protected captured_script {
  protected:
    bool load(const std::string& text) { return script.load("battle.wdl", text, engine); }

    // Runs frames until the script ends; the number of frames it took.
    int frames_until_end() {
        int frames = 1;
        while (script.frame()) ++frames;
        return frames;
    }
};

using lines = std::vector<std::string>;

// One bad script: the errors it must be refused with, each without its
// "battle.wdl:" prefix.
struct bad_script {
    const char* what;  // what the case protects
    std::string text;
    lines errors;
};

class refused_script : public start_up_script {
  protected:
    // Every script registers a character first: after the refusal, the next
    // registration must still get id 0. The tail follows every case (the
    // functions the head's moves name, defined below them).
    void expect_refused(const std::string& head, const std::vector<bad_script>& cases,
                        const std::string& tail = "") {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            printed.clear();
            reported.clear();
            EXPECT_FALSE(load(head + c.text + "\nprint \"ran\"\n" + tail));
            lines expected;
            for (const std::string& e : c.errors) expected.push_back("battle.wdl:" + e);
            EXPECT_EQ(reported, expected);
            EXPECT_FALSE(script.frame()) << "a refused script has no frames";
            EXPECT_TRUE(printed.empty());
        }
        EXPECT_EQ(character(1, 1, 1, 1, 1, 1), 0) << "no refused script registered a character";
    }
};

}  // namespace tarnvale_test
