// One script through the stand-in engine on a fresh copy of the built
// plug-in, as the launcher runs it: checked whole, then frame by frame.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "standin/script.h"
#include "support/plugin_fixture.h"

namespace tarnvale_test {

struct standin_run {
    bool loaded = false;
    int frames = 0;
    bool ended = false;  // within the frames allowed
    std::size_t printed = 0;
    std::vector<std::string> reported;  // the errors, the first 40 of them
};

// At most most_frames frames, and at most loop_rounds rounds of while loops
// in a frame.
inline standin_run run_in_standin(const std::string& file, const std::string& text, int most_frames,
                                  long loop_rounds = 1000000) {
    standin_run run;
    standin::engine engine;
    if (!engine.load_plugin(plugin_path())) {
        run.reported.push_back(engine.error());
        return run;
    }
    standin::script script({[&run](const std::string&) { ++run.printed; },
                            [&run](const std::string& error) {
                                if (run.reported.size() < 40) run.reported.push_back(error);
                            }},
                           {loop_rounds});
    run.loaded = script.load(file, text, engine);
    if (!run.loaded) return run;
    while (run.frames < most_frames && !run.ended) {
        ++run.frames;
        run.ended = !script.frame();
    }
    return run;
}

}  // namespace tarnvale_test
