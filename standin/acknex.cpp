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
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/shown_text.h"
#include "standin/engine.h"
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
    int frames = 0;
    std::FILE* panel_record = nullptr;
    std::unique_ptr<standin::registration_record> registrations;
};

std::unique_ptr<open_engine> the_engine;

void trace(const std::string& line) {
    const char* path = std::getenv("STANDIN_TRACE");
    if (path == nullptr || *path == '\0') return;
    std::FILE* file = std::fopen(path, "ab");
    if (file == nullptr) return;
    std::fprintf(file, "%s\n", line.c_str());
    std::fclose(file);
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? "" : value;
}

// Every message is shown safely whatever text it quotes: a path, a name the
// plug-in passed.
void report(const std::string& what) {
    std::fprintf(stderr, "standin: %s\n",
                 tarnvale::shown_text(what, tarnvale::beyond_ascii::kept).c_str());
    std::fflush(stderr);
}

void print(const std::string& line) {
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}

bool read_file(const std::string& name, std::string* text) {
    std::ifstream in(name, std::ios::binary);
    if (!in) return false;
    std::ostringstream content;
    content << in.rdbuf();
    *text = content.str();
    return true;
}

std::size_t file_size(const std::string& name) {
    std::ifstream in(name, std::ios::binary | std::ios::ate);
    return in ? static_cast<std::size_t>(in.tellg()) : 0;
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
    std::string text;
    if (const std::string error = standin::script_size_error(script_name, file_size(script_name));
        !error.empty()) {
        report(error);
        return false;
    }
    if (!read_file(script_name, &text)) {
        report(std::string(script_name) + ": expected the start-up script in the folder " +
               working_folder() + ", found no such file");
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
    return s.script->load(script_name, text, *s.engine);
}

void open_panel_record(open_engine& s) {
    const std::string path = environment("STANDIN_PANELS");
    if (path.empty()) return;
    s.panel_record = std::fopen(path.c_str(), "wb");
    if (s.panel_record == nullptr) {
        report(path + ": expected a panel record to write, found no file it can write");
        return;
    }
    std::fputs("# frame panel x y alpha look number\n", s.panel_record);
}

void record_panels(open_engine& s) {
    ++s.frames;
    if (s.panel_record == nullptr) return;
    const std::string lines = standin::panel_trace_lines(s.frames, s.engine->panels());
    std::fwrite(lines.data(), 1, lines.size(), s.panel_record);
}

// The picture of the closed panel record, as panel_trace_svg draws it.
void draw_picture() {
    const std::string record = environment("STANDIN_PANELS"),
                      picture = environment("STANDIN_PICTURE");
    if (record.empty() || picture.empty()) return;
    std::string text, error;
    std::vector<standin::trace_point> points;
    if (!read_file(record, &text) || !standin::parse_panel_trace(text, &points, &error)) {
        report(record + ": expected a panel record to draw, found " +
               (error.empty() ? "none" : "line " + error));
        return;
    }
    const std::string title = environment("STANDIN_PICTURE_TITLE");
    std::ofstream out(picture, std::ios::binary);
    out << standin::panel_trace_svg(points, title.empty() ? "Damage numbers" : title);
    if (!out) report(picture + ": expected a picture to write, found no file it can write");
}

void write_registrations(const open_engine& s) {
    const std::string path = environment("STANDIN_REGISTRATIONS");
    if (path.empty() || !s.started || !s.registrations) return;
    std::ofstream out(path, std::ios::binary);
    out << s.registrations->roster_text();
    if (!out) report(path + ": expected a registrations file to write, found no file it can write");
}

void write_outcome(const open_engine& s) {
    const std::string path = environment("STANDIN_OUTCOME");
    if (path.empty()) return;
    std::ofstream out(path, std::ios::binary);
    if (!s.started) out << "refused\n";
    for (int box = 0; s.script && box < s.script->error_boxes(); ++box) out << "error_box\n";
    if (s.script && s.script->failed()) out << "failed\n";
    if (!out) report(path + ": expected an outcome file to write, found no file it can write");
}

}  // namespace

ACKNEX_EXPORT void* STANDIN_CDECL engine_open(const char* script, const char* options) {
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
    return the_engine->engine ? the_engine->engine->vars() : nullptr;
}

ACKNEX_EXPORT int STANDIN_CDECL engine_frame() {
    int running = 0;
    if (!the_engine) {
        report("engine_frame: expected an open engine, found none");
    } else if (the_engine->running) {
        the_engine->running = the_engine->script->frame();
        running = the_engine->running ? 1 : 0;
        record_panels(*the_engine);
    }
    trace("engine_frame " + std::to_string(running));
    return running;
}

ACKNEX_EXPORT void STANDIN_CDECL engine_close() {
    trace("engine_close");
    if (!the_engine) {
        report("engine_close: expected an open engine, found none");
        return;
    }
    if (the_engine->panel_record != nullptr) {
        std::fclose(the_engine->panel_record);
        draw_picture();
    }
    write_registrations(*the_engine);
    write_outcome(*the_engine);
    the_engine->engine.reset();
    the_engine.reset();
}
