// The stand-in engine's start-up script: read whole, checked whole, then run
// frame by frame on an engine. The language is described in
// standin/README.md, and only there.
//
//   standin::script s(output);
//   if (s.parse("tarnvale.wdl", text) && s.start(engine))
//       while (s.frame()) {}
//
// Every error is reported once, as "file:line: what was expected", through
// output.report. A script with any bad line is refused by parse, and one that
// names an export the plug-in lacks by start, before any statement has run.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "standin/engine.h"

namespace standin {

// A number of the script as the var the plug-in receives: value * 1024,
// truncated toward zero. False for anything but a decimal with at most ten
// digits after the point inside the var's range.
bool parse_var(const std::string& text, var* raw);
// A var as an exact decimal: "149", "-0.5", "0.0009765625".
std::string format_var(var raw);

class script {
  public:
    struct output {
        std::function<void(const std::string& line)> print;    // the print statement
        std::function<void(const std::string& error)> report;  // "file:line: ..."
    };

    explicit script(output out);
    ~script();
    script(const script&) = delete;
    script& operator=(const script&) = delete;

    bool parse(const std::string& file, const std::string& text);
    // Binds the parsed script to an engine whose plug-in is loaded: checks
    // every export it calls and defines its script functions in the engine.
    bool start(engine& e);
    // One frame: the main sequence goes on until a wait, a stop or its end,
    // then the every-frame function runs. False once the script has ended.
    bool frame();

    struct program;

  private:
    output out_;
    std::unique_ptr<program> program_;
};

}  // namespace standin
