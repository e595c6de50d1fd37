// acknex: the stand-in engine as a library, with the three functions the
// launcher links by name. engine_open reads the start-up script from the
// working directory, loads the brannock plug-in from the program's folder,
// checks the script against the declarations of its exports beside it
// (brannock.exports) and starts the script; engine_frame runs one frame of it; engine_close
// releases everything and unloads the plug-in.
//
// If STANDIN_TRACE names a file, each of the three calls appends a line to it
// ("engine_open tarnvale.wdl null", "engine_frame 1", "engine_close"), so a
// test can check the order in which a program calls the engine. Only the
// stand-in reads it; the real engine has no such thing.
//
// If STANDIN_PANELS names a file, the engine writes to it, after every frame,
// a line for each live panel (see panel_trace.h): a record of the damage
// numbers' animation that panel_trace_svg draws as a picture. If
// STANDIN_PICTURE names a file too, engine_close draws that picture into it
// itself (titled STANDIN_PICTURE_TITLE), so one start of the program gives
// the battle and its picture.
//
// If STANDIN_REGISTRATIONS names a file, engine_close writes into it what
// the script registered with the plug-in (see registrations.h): a roster
// that tarnvale-balance reads, each value followed by the script line that
// gave it.
//
// If STANDIN_OUTCOME names a file, engine_close writes into it what went
// wrong, one word a line: "refused" (the script was refused and nothing of
// it ran), "error_box" for each error box the plug-in showed, "failed" (an
// error stopped the script); nothing for a clean run. The launcher exits 0
// whatever happens, as in the game; scripts/play reads this to say why a run
// failed.
//
// Every file it reads is read through file_text.h, never beyond its limit;
// every failure of a file it writes, and memory that runs out, is said on
// standard error, and no exception leaves these three functions.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "common/shown_text.h"
#include "standin/engine.h"
#include "standin/file_text.h"
#include "standin/panel_trace.h"
#include "standin/registrations.h"
#include "standin/script.h"
#include "standin/tools/panel_trace_picture.h"

#if defined(_WIN32)
#define ACKNEX_EXPORT extern "C" __declspec(dllexport)
#else
#define ACKNEX_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

struct open_engine {
    std::unique_ptr<standin::script> script;
    std::unique_ptr<standin::engine> engine;  // destroyed first: it unloads the plug-in
    bool started = false;
    bool running = false;
    bool failed = false;  // stopped by something the script could not help (memory ran out)
    int frames = 0;
    std::unique_ptr<standin::file_writer> panel_record;
    bool panel_record_failed = false;
    std::unique_ptr<standin::registration_record> registrations;
};

std::unique_ptr<open_engine> the_engine;

// Every message is shown safely whatever text it quotes: a path, a name the
// plug-in passed.
void report(const std::string& what) {
    std::fprintf(stderr, "standin: %s\n",
                 tarnvale::shown_text(what, tarnvale::beyond_ascii::kept).c_str());
    std::fflush(stderr);
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? "" : value;
}

// Said once: a trace that cannot be written at one call cannot at the next.
bool trace_failure_said = false;

void trace(const std::string& line) {
    const std::string path = environment("STANDIN_TRACE");
    if (path.empty()) return;
    standin::file_writer file(path, "a trace of the engine's calls",
                              standin::file_writer::mode::append);
    file.write(line + "\n");
    if (!file.close() && !trace_failure_said) {
        trace_failure_said = true;
        report(file.error());
    }
}

// The script's printed lines; a standard output that takes no more (a full
// disk) is said once, and the script goes on.
bool print_failure_said = false;

void print(const std::string& line) {
    const bool written = std::fprintf(stdout, "%s\n", line.c_str()) >= 0;
    if ((std::fflush(stdout) == 0 && written) || print_failure_said) return;
    print_failure_said = true;
    report(
        "standard output: expected the script's printed lines to write, found that writing "
        "them failed (" +
        std::string(std::strerror(errno)) + ")");
}

std::string working_folder() {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    return error ? std::string("(unknown)") : folder.string();
}

bool start(open_engine& s, const char* script_name) {
    if (script_name == nullptr) {
        report("engine_open: expected the name of the start-up script, found null");
        return false;
    }
    const standin::file_read script = standin::read_file(script_name, standin::largest_script);
    if (script.missing) {
        report(std::string(script_name) + ": expected the start-up script in the folder " +
               working_folder() + ", found no such file");
        return false;
    }
    if (!script.read) {
        report(standin::read_error(script_name, "a script", standin::largest_script, script.found));
        return false;
    }
    s.engine = std::make_unique<standin::engine>();
    if (!s.engine->load_plugin(standin::program_folder() + standin::plugin_file_name())) {
        report(s.engine->error());
        return false;
    }
    s.script = std::make_unique<standin::script>(standin::script::output{print, report});
    if (!environment("STANDIN_REGISTRATIONS").empty()) {
        s.registrations = std::make_unique<standin::registration_record>(script_name);
        s.script->watch([record = s.registrations.get()](const standin::script_event& event) {
            record->seen(event);
        });
    }
    return s.script->load(script_name, script.text, *s.engine);
}

void record_failed(open_engine& s) {
    report(s.panel_record->error());
    s.panel_record.reset();
    s.panel_record_failed = true;
}

void open_panel_record(open_engine& s) {
    const std::string path = environment("STANDIN_PANELS");
    if (path.empty()) return;
    s.panel_record = std::make_unique<standin::file_writer>(path, "a panel record");
    if (!s.panel_record->write("# frame panel x y alpha look number\n")) record_failed(s);
}

void record_panels(open_engine& s) {
    ++s.frames;
    if (!s.panel_record) return;
    if (!s.panel_record->write(standin::panel_trace_lines(s.frames, s.engine->panels())))
        record_failed(s);
}

// The picture of the closed panel record, as panel_trace_svg draws it.
void draw_picture(const open_engine& s) {
    const std::string record = environment("STANDIN_PANELS"),
                      picture = environment("STANDIN_PICTURE");
    if (record.empty() || picture.empty()) return;
    if (s.panel_record_failed) {
        report(picture + ": expected a picture to draw from the panel record " + record +
               ", found that the record could not be written");
        return;
    }
    const standin::file_read text = standin::read_file(record, standin::largest_panel_record);
    if (!text.read) {
        report(standin::read_error(record, "a panel record", standin::largest_panel_record,
                                   text.found));
        return;
    }
    std::string error;
    std::vector<standin::trace_point> points;
    if (!standin::parse_panel_trace(text.text, &points, &error)) {
        report(record + ": expected a panel record to draw, found line " + error);
        return;
    }
    const std::string title = environment("STANDIN_PICTURE_TITLE");
    const std::string written = standin::write_file(
        picture, "a picture",
        standin::panel_trace_svg(points, title.empty() ? "Damage numbers" : title));
    if (!written.empty()) report(written);
}

void write_registrations(const open_engine& s) {
    const std::string path = environment("STANDIN_REGISTRATIONS");
    if (path.empty() || !s.started || !s.registrations) return;
    const std::string written =
        standin::write_file(path, "a registrations file", s.registrations->roster_text());
    if (!written.empty()) report(written);
}

void write_outcome(const open_engine& s) {
    const std::string path = environment("STANDIN_OUTCOME");
    if (path.empty()) return;
    std::string words;
    if (!s.started) words += "refused\n";
    for (int box = 0; s.script && box < s.script->error_boxes(); ++box) words += "error_box\n";
    if (s.failed || (s.script && s.script->failed())) words += "failed\n";
    const std::string written = standin::write_file(path, "an outcome file", words);
    if (!written.empty()) report(written);
}

// No exception leaves the engine for the launcher, where it would end the
// game without a word: each is said, memory that ran out as such.
std::string what_failed(const std::exception& e) {
    return dynamic_cast<const std::bad_alloc*>(&e) != nullptr ? "memory ran out" : e.what();
}

}  // namespace

ACKNEX_EXPORT void* STANDIN_CDECL engine_open(const char* script, const char* options) {
    try {
        trace(std::string("engine_open ") + (script ? script : "null") + " " +
              (options ? options : "null"));
        if (the_engine) {
            report("engine_open: expected a closed engine, found it open");
            the_engine->running = false;
            return nullptr;
        }
        if (options != nullptr)
            report("engine_open: expected null as the second argument, found another pointer");
        the_engine = std::make_unique<open_engine>();
        the_engine->started = options == nullptr && start(*the_engine, script);
        the_engine->running = the_engine->started;
        if (the_engine->running) open_panel_record(*the_engine);
    } catch (const std::exception& e) {
        report("engine_open: " + what_failed(e) + " while loading " + (script ? script : "null") +
               "; nothing of it ran");
        if (the_engine) the_engine->started = the_engine->running = false;
    }
    return the_engine && the_engine->engine ? the_engine->engine->vars() : nullptr;
}

ACKNEX_EXPORT int STANDIN_CDECL engine_frame() {
    int running = 0;
    try {
        if (!the_engine) {
            report("engine_frame: expected an open engine, found none");
        } else if (the_engine->running) {
            the_engine->running = the_engine->script->frame();
            running = the_engine->running ? 1 : 0;
            record_panels(*the_engine);
        }
        trace("engine_frame " + std::to_string(running));
    } catch (const std::exception& e) {
        report("engine_frame: " + what_failed(e) + " while running the script; it is stopped");
        if (the_engine) {
            the_engine->running = false;
            the_engine->failed = true;
        }
        running = 0;
    }
    return running;
}

ACKNEX_EXPORT void STANDIN_CDECL engine_close() {
    if (!the_engine) {
        trace("engine_close");
        report("engine_close: expected an open engine, found none");
        return;
    }
    try {
        trace("engine_close");
        if (the_engine->panel_record && !the_engine->panel_record->close())
            record_failed(*the_engine);
        if (the_engine->panel_record || the_engine->panel_record_failed) draw_picture(*the_engine);
    } catch (const std::exception& e) {
        report("engine_close: " + what_failed(e) + " while drawing the picture " +
               environment("STANDIN_PICTURE"));
    }
    try {
        write_outcome(*the_engine);
    } catch (const std::exception& e) {
        report("engine_close: " + what_failed(e) + " while writing the outcome file " +
               environment("STANDIN_OUTCOME"));
    }
    try {
        write_registrations(*the_engine);
    } catch (const std::exception& e) {
        report("engine_close: " + what_failed(e) + " while writing the registrations " +
               environment("STANDIN_REGISTRATIONS"));
    }
    the_engine->engine.reset();
    the_engine.reset();
}
