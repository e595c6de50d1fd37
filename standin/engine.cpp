/*
 * Plays the engine's side of a plug-in: loads the library, enters it with the variable block, and
 * answers the calls that come back. The block carries lookup, which turns a name into one of four
 * static functions, and these find their engine through current_engine. Strings, entities, script
 * functions and panels are stored so that their addresses do not change, as the plug-in holds
 * plain pointers to them. A refused call adds to the faults and returns null or 0, so control goes
 * back to the plug-in as usual.
 */
#include "standin/engine.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "common/shown_text.h"
#include "standin/library.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace standin {
namespace {

engine* current_engine = nullptr;

using dllapi_function = int(STANDIN_CDECL*)(engine_vars* vars);
using export_function = std::int32_t(STANDIN_CDECL*)(std::int32_t, std::int32_t, std::int32_t,
                                                     std::int32_t);

std::string trim(const std::string& s) {
    // The casts matter: isspace is undefined for a negative char, which a byte above 127 becomes
    // where char is signed.
    std::size_t begin = 0, end = s.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(s[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(s[end - 1]))) --end;
    return s.substr(begin, end - begin);
}

bool is_name(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

}  // namespace

engine::engine() {
    if (current_engine != nullptr)
        std::fprintf(stderr, "standin: a second engine replaces the first\n");
    current_engine = this;
    // The block points into this very object, so a plug-in reading through it sees set_time_step
    // at once, and the engine must stay where it was built; its copy operations are deleted.
    vars_.time_step = &time_step_;
    vars_.lookup = &engine::lookup;
}

engine::~engine() {
    // Unloads first, so that an engine function called while the library closes still finds this
    // engine. The test below leaves a newer engine in place when the older one dies.
    unload_plugin();
    if (current_engine == this) current_engine = nullptr;
}

engine* engine::current() {
    return current_engine;
}

// The old plug-in goes before the new one is opened, so a failed load leaves none loaded.
// plugin_path_ changes only once the entry is found, and what the entry returns is dropped here.
bool engine::load_plugin(const std::string& path) {
    unload_plugin();
    library_ = open_library(path, &error_);
    if (library_ == nullptr) return false;
    if (plugin_export("A6_DLLAPI") == nullptr) {
        error_ = path + ": expected the plug-in's entry A6_DLLAPI, found no such export";
        unload_plugin();
        return false;
    }
    plugin_path_ = path;
    enter_plugin();
    return true;
}

int engine::enter_plugin() {
    auto entry = reinterpret_cast<dllapi_function>(plugin_export("A6_DLLAPI"));
    if (entry == nullptr) {
        fault("enter_plugin: no plug-in with an A6_DLLAPI entry is loaded");
        return 0;
    }
    return entry(&vars_);
}

void engine::unload_plugin() {
    if (library_ == nullptr) return;
    close_library(library_);
    library_ = nullptr;
    // A later library may get the same handle value, and watch_error_boxes would then take its
    // import as already redirected. box_watch_ stays, but the next library needs its own call of
    // watch_error_boxes.
    boxes_watched_in_ = nullptr;
}

bool engine::redirect_plugin_import(const char* dll, const char* function, void* replacement) {
    return library_ != nullptr && redirect_import(library_, dll, function, replacement) != nullptr;
}

namespace {

// The plug-in's error boxes (plugin/engine/os.h): on Windows its calls of
// MessageBoxA; elsewhere the one write of "Error: TEXT\n" to standard error.
#if defined(_WIN32)
using message_box_function = int(WINAPI*)(HWND, LPCSTR, LPCSTR, UINT);
message_box_function shown_message_box = &MessageBoxA;

int WINAPI watched_message_box(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    engine* e = engine::current();
    // IDOK is what a press of OK would give, so the plug-in goes on without waiting for anyone.
    // Null text reaches the watcher as an empty string.
    if (e != nullptr && e->error_box_watched(text != nullptr ? text : "")) return IDOK;
    return shown_message_box(owner, text, caption, type);
}
#else
using write_function = ssize_t (*)(int, const void*, size_t);
write_function plain_write = &::write;

ssize_t watched_write(int fd, const void* bytes, size_t size) {
    constexpr std::string_view caption = "Error: ";
    const std::string_view line(static_cast<const char*>(bytes), size);
    engine* e = engine::current();
    // Needs the whole box in one write. For "Error: bad\n", 11 bytes, the text is the 11 - 7 - 1 =
    // 3 bytes after the caption, "bad". The full size goes back so that the caller sees a complete
    // write.
    if (fd == 2 && e != nullptr && line.size() > caption.size() &&
        line.substr(0, caption.size()) == caption && line.back() == '\n' &&
        e->error_box_watched(std::string(line.substr(caption.size(), size - caption.size() - 1))))
        return static_cast<ssize_t>(size);
    return plain_write(fd, bytes, size);
}
#endif

}  // namespace

bool engine::watch_error_boxes(std::function<bool(const std::string& text)> shown) {
    box_watch_ = std::move(shown);
    if (library_ == nullptr || boxes_watched_in_ == library_) return library_ != nullptr;
#if defined(_WIN32)
    void* replacement = reinterpret_cast<void*>(&watched_message_box);
    void* before = redirect_import(library_, "USER32.dll", "MessageBoxA", replacement);
    // Keeping the replacement itself as the function to fall back on would make it call itself
    // without end.
    if (before != nullptr && before != replacement)
        shown_message_box = reinterpret_cast<message_box_function>(before);
#else
    void* replacement = reinterpret_cast<void*>(&watched_write);
    void* before = redirect_import(library_, "", "write", replacement);
    if (before != nullptr && before != replacement)
        plain_write = reinterpret_cast<write_function>(before);
#endif
    if (before != nullptr) boxes_watched_in_ = library_;
    return before != nullptr;
}

bool engine::error_box_watched(const std::string& text) {
    // An empty watcher counts as none, so passing one to watch_error_boxes lets the boxes show
    // again while the import stays redirected.
    return box_watch_ && box_watch_(text);
}

void* engine::plugin_export(const char* name) const {
    if (library_ == nullptr) return nullptr;
    return library_symbol(library_, name);
}

std::int32_t engine::call(const char* name, std::int32_t a, std::int32_t b, std::int32_t c,
                          std::int32_t d) {
    auto function = reinterpret_cast<export_function>(plugin_export(name));
    if (function == nullptr) {
        fault(std::string("call: the plug-in has no export ") + name);
        return 0;
    }
    return function(a, b, c, d);
}

engine_string* engine::make_string(const std::string& text) {
    // A deque does not move its elements when it grows at the end, so the returned record stays
    // valid as long as the engine. The copy takes the closing null but length leaves it out: "abc"
    // copies 4 bytes and has length 3.
    owned_string& s = strings_.emplace_back();
    s.chars = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(s.chars.get(), text.c_str(), text.size() + 1);
    s.record.chars = s.chars.get();
    s.record.length = static_cast<std::int32_t>(text.size());
    return &s.record;
}

engine_entity* engine::make_entity(var character_id, var level) {
    engine_entity& e = entities_.emplace_back();
    e.character_id = character_id;
    e.level = level;
    return &e;
}

void engine::define_function(const std::string& name, std::function<void()> body) {
    // Defining a name again swaps the body in the same map node: handles already given out stay
    // valid and run the new body, and the count of runs goes on.
    auto [it, fresh] = functions_.try_emplace(name);
    it->second.name = name;
    it->second.body = std::move(body);
    if (fresh) handles_.insert(&it->second);
}

int engine::runs_of(const std::string& name) const {
    const auto it = functions_.find(name);
    return it == functions_.end() ? 0 : it->second.runs;
}

std::vector<const panel*> engine::panels() const {
    std::vector<const panel*> live;
    for (const auto& p : panels_) live.push_back(p.get());
    return live;
}

const panel* engine::find_panel(const engine_panel* record) const {
    for (const auto& p : panels_)
        if (&p->record == record) return p.get();
    return nullptr;
}

void engine::fault(const std::string& what) {
    // A fault may quote what the plug-in passed: shown safely.
    faults_.push_back(tarnvale::shown_text(what, tarnvale::beyond_ascii::kept));
    std::fprintf(stderr, "standin fault: %s\n", faults_.back().c_str());
}

void* STANDIN_CDECL engine::lookup(const char* name) {
    engine* e = current_engine;
    if (e == nullptr || name == nullptr) return nullptr;
    e->looked_up_.push_back(name);
    const std::string n = name;
    if (n == "engine_getscript") return reinterpret_cast<void*>(&engine::engine_getscript);
    if (n == "engine_callscript4") return reinterpret_cast<void*>(&engine::engine_callscript4);
    if (n == "pan_create") return reinterpret_cast<void*>(&engine::pan_create);
    if (n == "pan_remove") return reinterpret_cast<void*>(&engine::pan_remove);
    return nullptr;
}

void* STANDIN_CDECL engine::engine_getscript(const char* name) {
    engine* e = current_engine;
    if (e == nullptr) return nullptr;
    if (name == nullptr) {
        e->fault("engine_getscript: null name");
        return nullptr;
    }
    const auto it = e->functions_.find(name);
    return it == e->functions_.end() ? nullptr : &it->second;
}

var STANDIN_CDECL engine::engine_callscript4(void* function, var a, var b, var c, var d) {
    engine* e = current_engine;
    if (e == nullptr) return 0;
    // The address is looked up before anything is read through it, so a null or foreign pointer
    // ends as a fault.
    if (e->handles_.count(function) == 0) {
        e->fault("engine_callscript4: not a script function handle");
        return 0;
    }
    script_function& f = *static_cast<script_function*>(function);
    // Nonzero arguments are a fault, yet the function still runs.
    if (a != 0 || b != 0 || c != 0 || d != 0)
        e->fault("engine_callscript4: " + f.name + " called with nonzero arguments");
    ++f.runs;
    if (f.body) f.body();
    return 0;
}

engine_panel* STANDIN_CDECL engine::pan_create(const char* definition, var layer) {
    engine* e = current_engine;
    if (e == nullptr) return nullptr;
    if (definition == nullptr) {
        e->fault("pan_create: null definition");
        return nullptr;
    }
    auto p = std::make_unique<panel>();
    std::string error;
    p->definition = definition;  // read now: the caller rewrites its buffer
    if (!parse_panel_definition(p->definition, &p->clauses, &error)) {
        e->fault("pan_create: " + error + " in \"" + p->definition + "\"");
        return nullptr;
    }
    p->layer = layer;
    const auto alpha = p->clauses.find("alpha");
    if (alpha != p->clauses.end()) {
        var whole = 0;
        const char* first = alpha->second.data();
        const char* last = first + alpha->second.size();
        const auto [end, ec] = std::from_chars(first, last, whole);
        // from_chars stops at the first character that is no digit, so "50%" fails the end test,
        // and a number too large for whole sets ec. An alpha of 50 becomes 50 * 1024 = 51200.
        if (ec != std::errc() || end != last || whole < 0 || whole > 100) {
            e->fault("pan_create: alpha \"" + alpha->second +
                     "\" is not a whole number from 0 to 100");
            return nullptr;
        }
        p->record.alpha = whole * 1024;
    }
    // Taken before p is moved from. The vector may move its unique_ptrs as it grows, but not the
    // panels they own, so the plug-in's pointer holds until pan_remove. Refused definitions have
    // returned by now and use up no serial.
    engine_panel* record = &p->record;
    p->serial = ++e->panels_created_;
    e->panels_.push_back(std::move(p));
    return record;
}

var STANDIN_CDECL engine::pan_remove(engine_panel* record) {
    engine* e = current_engine;
    if (e == nullptr) return 0;
    for (auto it = e->panels_.begin(); it != e->panels_.end(); ++it) {
        if (&(*it)->record == record) {
            // Copied first, since erase destroys the panel; the plug-in's pointer is dead from
            // then on.
            e->removed_panels_.push_back(**it);
            e->panels_.erase(it);
            ++e->panels_removed_;
            return 0;
        }
    }
    e->fault("pan_remove: not a live panel");
    return 0;
}

bool parse_panel_definition(const std::string& text, std::map<std::string, std::string>* clauses,
                            std::string* error) {
    clauses->clear();
    if (text.empty()) {
        *error = "empty definition";
        return false;
    }
    std::size_t start = 0;
    // Each clause must end in ';', the last included: "a = 1;" leaves start at 6, the size, and
    // ends the loop, while a space after it counts as an unclosed clause. On failure the clauses
    // read so far stay in the map.
    while (start < text.size()) {
        const std::size_t end = text.find(';', start);
        if (end == std::string::npos) {
            *error = "clause without a closing ';'";
            return false;
        }
        const std::string clause = text.substr(start, end - start);
        const std::size_t equals = clause.find('=');
        if (equals == std::string::npos || clause.find('=', equals + 1) != std::string::npos) {
            *error = "clause \"" + clause + "\" is not name = value";
            return false;
        }
        const std::string name = trim(clause.substr(0, equals));
        const std::string value = trim(clause.substr(equals + 1));
        if (!is_name(name) || value.empty()) {
            *error = "clause \"" + clause + "\" is not name = value";
            return false;
        }
        if (!clauses->emplace(name, value).second) {
            *error = "clause " + name + " given twice";
            return false;
        }
        start = end + 1;
    }
    return true;
}

std::string program_folder() {
#if defined(_WIN32)
    char path[MAX_PATH];
    const DWORD size = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p(path, size);
    const std::size_t slash = p.find_last_of("\\/");
#else
    char path[4096];
    // readlink writes no closing null, so the string is built from the size; a failure, -1, gives
    // an empty path and thus an empty folder.
    const ssize_t size = readlink("/proc/self/exe", path, sizeof path);
    std::string p(path, size > 0 ? static_cast<std::size_t>(size) : 0);
    const std::size_t slash = p.find_last_of('/');
#endif
    return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

const char* plugin_file_name() {
#if defined(_WIN32)
    return "brannock.dll";
#else
    return "libbrannock.so";
#endif
}

}  // namespace standin
