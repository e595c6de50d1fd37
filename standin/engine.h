// The stand-in engine: a small, strict, headless model of what the plug-in
// and the launcher use of the Acknex engine. For development and tests only.
//
// One engine exists at a time (the engine functions the plug-in calls have no
// context argument, so they reach the current engine). It keeps engine
// strings, entities and panels as records at the engine's byte offsets, the
// variable block with the time step and the lookup function, named script
// functions, and the plug-in library it loaded.
//
// Strict: anything the real engine would not accept (a call through a handle
// that is not a script function, a malformed panel definition, removing a
// panel that is not live) is recorded in faults(); tests expect none.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "standin/records.h"

namespace standin {

// A panel as the engine holds it: the record the plug-in writes, and what the
// panel was created from. Like the engine, pan_create starts the record's
// alpha from the definition's alpha clause, so an alpha the plug-in never
// wrote is told apart from one it set to 0.
struct panel {
    int serial = 0;  // 1 for the first panel created, then 2, 3 ...
    engine_panel record{};
    std::string definition;
    var layer = 0;
    std::map<std::string, std::string> clauses;  // name -> value
};

class engine {
  public:
    engine();
    ~engine();
    engine(const engine&) = delete;
    engine& operator=(const engine&) = delete;

    static engine* current();

    // --- The plug-in -----------------------------------------------------
    // Loads a plug-in library and enters it through A6_DLLAPI with the
    // variable block. False (with error()) when the file or its entry is missing.
    bool load_plugin(const std::string& path);
    // Enters the loaded plug-in again through A6_DLLAPI; returns its result.
    int enter_plugin();
    void unload_plugin();
    void* plugin_export(const char* name) const;
    // The loaded plug-in's file, as load_plugin was given it.
    const std::string& plugin_path() const { return plugin_path_; }
    // Calls an export by name, cdecl, with four 32-bit arguments: an export
    // that takes fewer ignores the rest, as cdecl allows. A missing export is
    // a fault and returns 0.
    std::int32_t call(const char* name, std::int32_t a = 0, std::int32_t b = 0, std::int32_t c = 0,
                      std::int32_t d = 0);
    const std::string& error() const { return error_; }
    // Points the loaded plug-in's import of function (from dll, on Windows)
    // at a replacement, to watch its calls into the operating system. False
    // when the plug-in has no such import.
    bool redirect_plugin_import(const char* dll, const char* function, void* replacement);
    // From now on each error box the plug-in shows (plugin/engine/os.h) goes
    // to shown with its text instead; when shown returns false the box shows
    // as it would have. False when the loaded plug-in shows no boxes.
    bool watch_error_boxes(std::function<bool(const std::string& text)> shown);
    // Whether an error box of this text went to the watcher.
    bool error_box_watched(const std::string& text);

    // --- Records -----------------------------------------------------------
    engine_string* make_string(const std::string& text);
    engine_entity* make_entity(var character_id, var level);
    engine_vars* vars() { return &vars_; }

    // --- Script functions --------------------------------------------------
    void define_function(const std::string& name, std::function<void()> body);
    int runs_of(const std::string& name) const;

    // --- Time step -----------------------------------------------------------
    void set_time_step(var raw) { time_step_ = raw; }
    var time_step() const { return time_step_; }

    // --- Panels ----------------------------------------------------------------
    // Live panels in creation order.
    std::vector<const panel*> panels() const;
    const panel* find_panel(const engine_panel* record) const;
    int panels_created() const { return panels_created_; }
    int panels_removed() const { return panels_removed_; }
    // Every removed panel as it was when removed, in removal order: what a
    // number looked like in its last frame on screen.
    const std::vector<panel>& removed_panels() const { return removed_panels_; }

    // --- Faults and the lookup ------------------------------------------------
    const std::vector<std::string>& faults() const { return faults_; }
    void fault(const std::string& what);
    const std::vector<std::string>& looked_up() const { return looked_up_; }

    // The engine functions, as the plug-in reaches them.
    static void* STANDIN_CDECL lookup(const char* name);
    static void* STANDIN_CDECL engine_getscript(const char* name);
    static var STANDIN_CDECL engine_callscript4(void* function, var a, var b, var c, var d);
    static engine_panel* STANDIN_CDECL pan_create(const char* definition, var layer);
    static var STANDIN_CDECL pan_remove(engine_panel* panel);

  private:
    struct script_function {
        std::string name;
        std::function<void()> body;
        int runs = 0;
    };
    struct owned_string {
        engine_string record{};
        std::unique_ptr<char[]> chars;
    };

    engine_vars vars_{};
    var time_step_ = 0;
    void* library_ = nullptr;
    void* boxes_watched_in_ = nullptr;  // the library whose boxes go to box_watch_
    std::function<bool(const std::string&)> box_watch_;
    std::string error_;
    std::string plugin_path_;
    std::deque<owned_string> strings_;
    std::deque<engine_entity> entities_;
    std::map<std::string, script_function> functions_;  // its nodes never move: handles
    std::set<const void*> handles_;
    std::vector<std::unique_ptr<panel>> panels_;
    int panels_created_ = 0;
    int panels_removed_ = 0;
    std::vector<panel> removed_panels_;
    std::vector<std::string> faults_;
    std::vector<std::string> looked_up_;
};

// The folder of the running program, with a trailing separator.
std::string program_folder();
// The plug-in's file name on this platform.
const char* plugin_file_name();

// Splits a panel definition into its "name = value;" clauses. False, with
// what is wrong in *error, for anything else.
bool parse_panel_definition(const std::string& text, std::map<std::string, std::string>* clauses,
                            std::string* error);

// A pointer as the 32-bit argument a script passes.
template <typename T>
std::int32_t arg(T* pointer) {
    return static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(pointer));
}

}  // namespace standin
