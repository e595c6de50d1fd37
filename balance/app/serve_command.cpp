/*
 * Runs a local web server that shows one roster and carries out runs and saves against it. A
 * request goes through live_server::answer, which checks host, query and token before choosing a
 * page. Runs turn the query into command-line words and work on the last roster text that read
 * without errors, while saves edit the file itself. roster_watch holds what the file last gave,
 * shared under its mutex by the request handlers and a thread that looks at the file at intervals.
 * The port is known only once the server exists, so serve_command must tell live_server of it
 * before the server runs.
 */
#include "app/serve_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
// bcrypt.h takes its types from windows.h.
#include <bcrypt.h>
#endif

#include "app/command_line.h"
#include "app/http_server.h"
#include "app/memory_budget.h"
#include "app/run_words.h"
#include "common/shown_text.h"
#include "compute/suggestions.h"
#include "compute/worker_pool.h"
#include "read/overrides.h"
#include "read/roster_edit.h"
#include "read/roster_file.h"
#include "show/html/live_page.h"
#include "show/number_text.h"

namespace tarnvale_balance {

namespace {

using json = nlohmann::ordered_json;

// A query or a body holds at most this many bytes.
constexpr std::size_t request_bytes = 64 * 1024;
constexpr const char* json_type = "application/json; charset=utf-8";
constexpr const char* html_type = "text/html; charset=utf-8";

// Compact JSON on one line. Bytes that are not UTF-8, as a system message may hold, become the
// replacement character; dump's default would throw instead.
std::string json_text(const json& j) {
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

http_answer error_answer(int status, const std::string& message) {
    return {status, json_type, json_text(json{{"error", message}})};
}

// --- The query --------------------------------------------------------------------

struct parameter {
    std::string name;
    // "exact" gives none, "exact=" gives an empty text; run_words_of treats the two differently
    // for names that take a value.
    std::optional<std::string> value;  // none: the name alone
};

// The digit's value, 0 to 15, or -1 for any other character, which decoded takes as a broken
// escape.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A query's part as a form encodes it: "%XX" a byte, "+" a space.
std::optional<std::string> decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%') {
            // Both digits must lie inside the text: "%4" at the end has i + 2 == size and is
            // refused, while "%41" passes and gives 'A'.
            if (i + 2 >= text.size()) return std::nullopt;
            const int high = hex_digit(text[i + 1]), low = hex_digit(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            out += static_cast<char>(high * 16 + low);
            // Steps over the two digits; the loop's own ++i then passes the last of the three
            // characters.
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Walks the text a whole character at a time, by the length each one reports, and stops at the
// first that is not valid. Empty text passes.
bool is_utf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const tarnvale::utf8_character c = tarnvale::utf8_character_at(text, at);
        if (!c.valid) return false;
        at += c.length;
    }
    return true;
}

// Thrown while a query is read and turned into words; live_server::answer catches it and gives its
// status and message as the answer.
struct query_error {
    int status;
    std::string message;
};

// The parameters in their order; a query_error for one that is not
// percent-encoded bytes of UTF-8.
std::vector<parameter> read_query(std::string_view query) {
    std::vector<parameter> found;
    while (!query.empty()) {
        // With no further '&', find gives npos and the minimum takes the rest of the query. The
        // same bound on the removal keeps it from passing the end.
        const std::size_t end = std::min(query.find('&'), query.size());
        const std::string_view part = query.substr(0, end);
        query.remove_prefix(std::min(end + 1, query.size()));
        // "a=1&&b" and a trailing '&' give empty parts, which count as no parameter.
        if (part.empty()) continue;
        // The first '=' splits, so "set=weapon.w.magnitude=7" is the name "set" with the value
        // "weapon.w.magnitude=7". Splitting comes before decoding, so an encoded '&' or '=' stays
        // part of its value.
        const std::size_t equals = part.find('=');
        const std::optional<std::string> name = decoded(part.substr(0, equals));
        std::optional<std::string> value;
        if (equals != std::string_view::npos) value = decoded(part.substr(equals + 1));
        // A missing value is an error only when there was an '='; otherwise the parameter is just
        // a name alone.
        if (!name || (equals != std::string_view::npos && !value))
            throw query_error{400, "the query holds a '%' that is not followed by two hex digits"};
        if (!is_utf8(*name) || (value && !is_utf8(*value)))
            throw query_error{400,
                              "the query is not UTF-8: each parameter is UTF-8 text, "
                              "percent-encoded"};
        found.push_back({*name, value});
    }
    return found;
}

// The run's options a query may give, as the command line names them.
const std::vector<std::string> run_flags = {"fights-only", "matchups-only", "in-fights",   "exact",
                                            "rolls",       "strict",        "sensitivity", "all"};
const std::vector<std::string> run_values = {"set",    "fight",  "attacker", "defender", "move",
                                             "weapon", "sample", "hits",     "sequence", "replay",
                                             "vary",   "want",   "toward"};
// The command line's options that name a file, or the server's own
// settings: never a request's.
const std::vector<std::string> refused_names = {"roster", "report",  "numbers-from", "json",
                                                "memory", "threads", "help"};

// The run's words for the query's parameters: "--set=VALUE" in one word,
// so that no value is ever read as an option of its own.
std::vector<std::string> run_words_of(const std::vector<parameter>& query) {
    std::vector<std::string> words;
    for (const parameter& p : query) {
        // The token has been checked by answer and is no option of the run.
        if (p.name == "token") continue;
        if (std::find(run_flags.begin(), run_flags.end(), p.name) != run_flags.end()) {
            // A flag has no off form: "strict=0" is refused rather than passed on as --strict,
            // which would turn it on.
            if (p.value && !p.value->empty() && *p.value != "1")
                throw query_error{400, "'" + in_message(p.name) +
                                           "' is a flag: give it alone or as " + p.name + "=1"};
            words.push_back("--" + p.name);
        } else if (std::find(run_values.begin(), run_values.end(), p.name) != run_values.end()) {
            // --replay alone is replay=0's run.
            words.push_back(p.value ? "--" + p.name + "=" + *p.value : "--" + p.name);
        } else if (std::find(refused_names.begin(), refused_names.end(), p.name) !=
                   refused_names.end()) {
            throw query_error{400, "'" + p.name +
                                       "' is not a request's to give: the server runs its own "
                                       "roster, with its own memory and threads, and writes "
                                       "no file"};
        } else {
            // The names listed, and the near match offered, are those a request may give; the
            // refused names are left out.
            std::vector<std::string> known = run_flags;
            known.insert(known.end(), run_values.begin(), run_values.end());
            throw query_error{400, "no parameter '" + in_message(p.name) + "' (parameters: " +
                                       names_text(known) + ")" + did_you_mean(p.name, known)};
        }
    }
    return words;
}

// --- The roster as last read ------------------------------------------------------

// FNV-1a of the file's bytes: a version that changes whenever they do.
std::string version_of(std::string_view bytes) {
    std::uint64_t h = 14695981039346656037ull;
    for (const char c : bytes) {
        // Through unsigned char, so that a byte above 127 does not sign-extend and flip the hash's
        // upper bits as well.
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    // Sixteen hex digits, padded with zeros, and the terminating null.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

// One input of the page. "choices" is the list of words for a key that takes a word, and null for
// a number; "place" is empty when the roster does not write the key.
json number_entry(const std::string& path, const std::string& key, const std::string& value,
                  const std::string& place, const std::vector<std::string>* choices) {
    json n{{"path", path}, {"key", key}, {"value", value}, {"place", place}};
    n["choices"] = choices ? json(*choices) : json(nullptr);
    return n;
}

// Builds one entry's JSON from the keys given for its kind. Each number's path has the form --set
// takes, so the page can send it back in a save unchanged.
template <class Entry>
json entry_of(const roster& r, const std::string& kind, const Entry& e,
              const std::vector<std::string>& keys) {
    json numbers = json::array();
    const std::string head = kind + "." + path_name(e.name) + ".";
    for (const std::string& key : keys) {
        if (const word_key* w = word_key_of(kind, key)) {
            const auto at = e.written.find(key);
            // The first word is the default; the second stands for weakest or speed, as the
            // entry's own field says.
            std::string word = w->words[0];
            // Decided at compile time, since target and order are each read from one entry type
            // only, and naming them for the others would not compile.
            if constexpr (std::is_same_v<Entry, character>)
                word = w->words[e.target == target_rule::weakest ? 1 : 0];
            if constexpr (std::is_same_v<Entry, fight>)
                word = w->words[e.order == fight_order::speed ? 1 : 0];
            numbers.push_back(number_entry(
                head + key, key, word, at == e.written.end() ? "" : at->second.place, &w->words));
            continue;
        }
        // The file writes mastery as a pair, recorded as mastery[0] and mastery[1], but its ends
        // are set as mastery.min and mastery.max. One key therefore gives two inputs, and end
        // links the two spellings.
        const std::vector<std::string> parts =
            key == "mastery" ? std::vector<std::string>{"mastery.min", "mastery.max"}
                             : std::vector<std::string>{key};
        for (std::size_t end = 0; end < parts.size(); ++end) {
            const std::string written_key =
                key == "mastery" ? "mastery[" + std::to_string(end) + "]" : key;
            const auto at = e.written.find(written_key);
            const bool given = at != e.written.end() && !at->second.number.text.empty();
            // The "=0" only completes an assignment for the reader to parse; its path is kept and
            // the value dropped.
            const roster_path p = read_assignment(head + parts[end] + "=0", "the roster").path;
            numbers.push_back(
                number_entry(head + parts[end], parts[end],
                             given ? at->second.number.text : decimal_number_text(own_value(r, p)),
                             at == e.written.end() ? "" : at->second.place, nullptr));
        }
    }
    return json{
        {"kind", kind}, {"name", e.name}, {"title", kind + " " + e.name}, {"numbers", numbers}};
}

// Characters, weapons, moves, then fights, each in the roster's order. The key lists decide which
// inputs the page gets, so a new key must be added here to be shown.
json roster_entries(const roster& r) {
    json entries = json::array();
    const std::vector<std::string> stats = {"level", "base1", "endurance", "base3",
                                            "speed", "base5", "base6",     "target"};
    for (const character& c : r.characters) entries.push_back(entry_of(r, "character", c, stats));
    for (const weapon& w : r.weapons) entries.push_back(entry_of(r, "weapon", w, {"magnitude"}));
    for (const move& m : r.moves)
        entries.push_back(entry_of(r, "move", m, {"magnitude", "mastery", "cost"}));
    for (const fight& f : r.fights) entries.push_back(entry_of(r, "fight", f, {"rounds", "order"}));
    return entries;
}

// The file and what the server last made of it: the last text read without
// errors (every run's roster), and the errors of the file's bytes now.
class roster_watch {
  public:
    // A roster that fails at the start ends the construction with its first error, since no good
    // text exists to run on. Later errors only mark the roster stale.
    explicit roster_watch(std::string file) : file_(std::move(file)) {
        look();
        if (good_text_.empty() && !errors_.empty()) throw roster_error(errors_.front());
    }

    // Reads the file again when its bytes differ from the last seen.
    void look() {
        std::string bytes;
        std::vector<std::string> errors;
        try {
            // Reading and parsing happen without the lock, so that requests asking for the text or
            // the document do not wait for them.
            bytes = read_roster_text(file_);
        } catch (const std::exception& e) {
            std::lock_guard lock(mutex_);
            if (errors_.empty() || errors_.front() != e.what()) {
                errors_ = {e.what()};
                version_ = version_of("");
                // Forgetting the bytes makes the next successful read parse again, even if they
                // are the same as before; otherwise the read error would stay.
                seen_.reset();
            }
            return;
        }
        {
            std::lock_guard lock(mutex_);
            if (seen_ && *seen_ == bytes) return;
        }
        std::optional<roster> r;
        try {
            r = parse_roster(bytes, file_);
        } catch (const std::exception& e) {
            errors.push_back(e.what());
        }
        std::lock_guard lock(mutex_);
        // The version follows the file's bytes even when they do not parse, and save compares
        // against the file in the same way.
        version_ = version_of(bytes);
        errors_ = errors;
        // Only a roster that parses replaces the text and the entries, both under one lock, so
        // they stay a matching pair while the file is broken.
        if (r) {
            good_text_ = bytes;
            entries_ = json_text(roster_entries(*r));
        }
        // Moved last, because the version and the good text are taken from these bytes above.
        seen_ = std::move(bytes);
    }

    // Returns a copy, so a run keeps its own text while look replaces the one held here.
    std::string good_text() const {
        std::lock_guard lock(mutex_);
        return good_text_;
    }
    // The roster's state for the page. "stale" means that the file now has errors and the entries
    // are those of an earlier reading.
    std::string document() const {
        std::lock_guard lock(mutex_);
        json head{{"file", file_},
                  {"version", version_},
                  {"stale", !errors_.empty()},
                  {"errors", errors_}};
        std::string text = json_text(head);
        // Removes the closing brace: {"file":...,"errors":[]} becomes
        // {"file":...,"errors":[],"entries":[...]}. The head always has keys, so the comma is in
        // place.
        text.pop_back();  // the entries, kept as text, after the head's keys
        return text + ",\"entries\":" + entries_ + "}";
    }

  private:
    std::string file_;
    // Mutable so that the const readers can lock it; it guards the fields below, while file_ does
    // not change after construction.
    mutable std::mutex mutex_;
    std::optional<std::string> seen_;  // the bytes last read
    std::string version_, good_text_, entries_ = "[]";
    std::vector<std::string> errors_;
};

// --- Saving -----------------------------------------------------------------------

void replace_file(const std::string& path, const std::string& text) {
    namespace fs = std::filesystem;
    const fs::path target = fs::u8path(path);
    // Beside the target, so that the rename stays within one file system and can put the new file
    // in place of the old in one step.
    const fs::path temporary = fs::u8path(path + ".saving");
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        // Closing flushes what is still buffered, so the check after it also catches a disk that
        // fills at the end. The file must also be closed before it is moved on Windows.
        out.close();
        if (!out) throw tool_error("cannot write " + in_message(path + ".saving"));
    }
#ifdef _WIN32
    if (!MoveFileExW(temporary.wstring().c_str(), target.wstring().c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw tool_error("cannot replace " + in_message(path));
#else
    std::error_code e;
    fs::rename(temporary, target, e);
    if (e) throw tool_error("cannot replace " + in_message(path) + ": " + e.message());
#endif
}

// --- The server -------------------------------------------------------------------

bool same_in_constant_time(std::string_view a, std::string_view b) {
    // Unequal lengths count as a difference from the start: without this "ab" would match "abc",
    // as the loop covers only a's characters.
    unsigned char differ = a.size() == b.size() ? 0 : 1;
    // Goes on past the first difference, so the time taken does not tell how many leading
    // characters agree. A shorter b is read as zeros beyond its end.
    for (std::size_t i = 0; i < a.size(); ++i)
        differ |= static_cast<unsigned char>(a[i] ^ (i < b.size() ? b[i] : 0));
    return differ == 0;
}

// Sixteen random bytes as 32 hex digits, high half first: 0x3f gives "3f". Hex needs no escaping
// in the printed address.
std::string random_token() {
    unsigned char bytes[16];
#ifdef _WIN32
    if (BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
        throw tool_error("the system gives no random numbers");
#else
    std::ifstream source("/dev/urandom", std::ios::binary);
    if (!source.read(reinterpret_cast<char*>(bytes), sizeof bytes))
        throw tool_error("the system gives no random numbers (/dev/urandom)");
#endif
    static const char digits[] = "0123456789abcdef";
    std::string token;
    for (const unsigned char b : bytes) {
        token += digits[b >> 4];
        token += digits[b & 15];
    }
    return token;
}

// Runs at once: each within the run's memory budget, so that a 32-bit
// program holds two exact fights' states and no more.
class run_slots {
  public:
    // A counting semaphore: count is how many runs may be between take and give. Each take needs
    // exactly one give, on failure too, or the slot is lost.
    explicit run_slots(unsigned count) : free_(count) {}
    void take() {
        std::unique_lock lock(mutex_);
        // The condition is tested again on each wake-up, since a wait may end without a give or
        // another thread may take the slot first.
        freed_.wait(lock, [&] { return free_ > 0; });
        --free_;
    }
    void give() {
        {
            std::lock_guard lock(mutex_);
            ++free_;
        }
        // After the lock is released, so the woken thread does not run straight into it. One slot
        // was freed, so one waiter is enough.
        freed_.notify_one();
    }

  private:
    std::mutex mutex_;
    std::condition_variable freed_;
    unsigned free_;
};

// What each run is given by the server and not by its request.
struct server_settings {
    std::string roster_file;
    std::uint64_t memory = 0;  // each run's --memory
    unsigned threads = 1;
};

// Answers requests, possibly several at once: the settings and token stay fixed, the watch locks
// itself, slots_ bounds the runs and saving_ puts saves in line. It refers to the watch, which
// must outlive it.
class live_server {
  public:
    live_server(const server_settings& s, roster_watch& watch, std::string token)
        : settings_(s),
          watch_(watch),
          token_(std::move(token)),
          slots_(sizeof(void*) == 4 ? 2u : std::min(4u, std::max(1u, cores_available()))) {}

    // Must come before the first request, because answer compares the Host header with this port.
    void listening_on(std::uint16_t port) { port_ = std::to_string(port); }

    http_answer answer(const http_request& q) {
        // The host must be one of the two names for this machine with the right port. A foreign
        // name that happens to resolve here is refused before its query is read.
        if (q.host != "127.0.0.1:" + port_ && q.host != "localhost:" + port_)
            return error_answer(403, "the page is served to 127.0.0.1:" + port_ + " only");
        // Without a '?' the path is the whole target and the query is empty.
        const std::size_t mark = std::min(q.target.find('?'), q.target.size());
        const std::string path = q.target.substr(0, mark);
        const std::string_view query =
            std::string_view(q.target).substr(std::min(mark + 1, q.target.size()));
        if (query.size() > request_bytes)
            return error_answer(413, "the query holds " + std::to_string(query.size()) +
                                         " bytes, more than the 65536 a request takes");
        try {
            const std::vector<parameter> given = read_query(query);
            std::string token = q.token;
            // A token in the query takes the place of the request's own; of several, the last with
            // a value counts.
            for (const parameter& p : given)
                if (p.name == "token" && p.value) token = *p.value;
            if (token.empty())
                return error_answer(403,
                                    "the request has no token: the page's address, as the "
                                    "server printed it, holds it");
            if (!same_in_constant_time(token, token_))
                return error_answer(403, "the token is not this server's");
            // Reached only with the right token, so the page itself needs it as much as the API
            // does.
            if (path == "/") {
                if (q.method != "GET") return not_allowed("GET");
                return {200, html_type, live_page_html(settings_.roster_file)};
            }
            if (path == "/api/run" || path == "/api/report") {
                if (q.method != "GET") return not_allowed("GET");
                return run(run_words_of(given), path == "/api/report");
            }
            if (path == "/api/roster") {
                if (q.method != "GET") return not_allowed("GET");
                for (const parameter& p : given)
                    if (p.name != "token")
                        throw query_error{400, "/api/roster takes no parameter but the token"};
                return {200, json_type, watch_.document()};
            }
            if (path == "/api/save") {
                if (q.method != "POST") return not_allowed("POST");
                return save(q.body);
            }
            return error_answer(404, "no page " + in_message(path) +
                                         ": the server gives /, /api/run, /api/report, "
                                         "/api/roster and /api/save");
        } catch (const query_error& e) {
            return error_answer(e.status, e.message);
        }
    }

  private:
    static http_answer not_allowed(const char* method) {
        return error_answer(405, std::string("this page takes ") + method + " alone");
    }

    // Builds the command line the request stands for, runs it with its output caught in strings,
    // and turns the exit status into an HTTP status.
    http_answer run(const std::vector<std::string>& asked, bool report) {
        std::vector<std::string> words = {"tarnvale-balance", settings_.roster_file};
        words.push_back(report ? "--report=report.html" : "--json");
        words.insert(words.end(), asked.begin(), asked.end());
        // The server's own limits; run_words_of refuses both names, so a request cannot have given
        // them already.
        words.push_back("--memory=" + std::to_string(settings_.memory));
        words.push_back("--threads=" + std::to_string(settings_.threads));
        std::vector<char*> argv;
        // The pointers lead into the strings of words, which must not grow or change from here
        // until the run is over. The closing null is as in main's argv.
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);

        // One copy for the whole run, so a change to the file meanwhile does not reach it.
        const std::string text = watch_.good_text();
        std::string out, page;
        std::ostringstream err;
        bool past_limits = false;
        run_io io;
        io.out = &out;
        io.err = &err;
        io.side.warnings = &err;
        if (report) {
            io.side.report = &page;
            io.side.report_alone = true;
        }
        io.roster_text = &text;
        io.past_limits = &past_limits;
        // Waits for a free slot, and holds it for the run alone.
        slots_.take();
        int status;
        try {
            status = run_words(static_cast<int>(words.size()), argv.data(), io);
        } catch (...) {
            // A run that throws must give its slot back too, or each failure would leave one fewer
            // until every request waited.
            slots_.give();
            throw;
        }
        slots_.give();
        if (status == 0)
            return report ? http_answer{200, html_type, page} : http_answer{200, json_type, out};
        // 422 when the run reports that it went past its limits, 400 for any other failure.
        return error_answer(past_limits ? 422 : 400, message_of(err.str()));
    }

    // The command line's reason, after "tarnvale-balance: " (the last such
    // line: warnings come before it), or CLI11's first line.
    static std::string message_of(const std::string& err) {
        const std::string prefix = "tarnvale-balance: ";
        std::string first, last;
        std::istringstream lines(err);
        for (std::string line; std::getline(lines, line);) {
            if (first.empty()) first = line;
            // Looks for the prefix at the line's start only. Without any such line, last stays
            // empty and the first line is given.
            if (line.rfind(prefix, 0) == 0) last = line.substr(prefix.size());
        }
        return last.empty() ? first : last;
    }

    http_answer save(const std::string& body) {
        // The last argument turns exceptions off: broken JSON comes back as a discarded value,
        // refused below with the same answer as a wrong shape.
        const json given = json::parse(body, nullptr, false);
        if (given.is_discarded() || !given.is_object() || !given.contains("version") ||
            !given["version"].is_string() || !given.contains("set") || !given["set"].is_array())
            return error_answer(400,
                                "a save is a JSON object {\"version\": V, \"set\": "
                                "[\"PATH=VALUE\", ...]}");
        std::vector<std::string> sets;
        for (const json& s : given["set"]) {
            if (!s.is_string()) return error_answer(400, "each of \"set\" is a PATH=VALUE text");
            sets.push_back(s.get<std::string>());
        }
        // Held from the read to the write, so that two saves cannot both pass the version check on
        // the same text. The second finds the file changed and gets 409.
        std::lock_guard lock(saving_);
        std::string text;
        try {
            // Read afresh, since the text the watch holds may be older than the file.
            text = read_roster_text(settings_.roster_file);
        } catch (const std::exception& e) {
            return error_answer(409, e.what());
        }
        // The page's changes were made against the version it names; on any other text they might
        // overwrite someone else's edit.
        if (version_of(text) != given["version"].get<std::string>())
            return error_answer(409, "the roster file has changed since it was read: reload it");
        std::string saved;
        try {
            const roster r = parse_roster(text, settings_.roster_file);
            const std::vector<roster_change> changes = read_sets(r, sets);
            // The edit works on the text itself, and the parsed roster and the checked changes
            // tell it what to alter.
            saved = edit_roster_text(text, r, changes);
            // What is written reads back as a roster, or is not written.
            parse_roster(saved, settings_.roster_file);
        } catch (const std::exception& e) {
            return error_answer(400, e.what());
        }
        try {
            replace_file(settings_.roster_file, saved);
        } catch (const std::exception& e) {
            // 500, as the request was good and the writing failed.
            return error_answer(500, e.what());
        }
        // Looks at once, so that the next /api/roster or run has the saved roster without waiting
        // for the watching thread.
        watch_.look();
        // With the new version the page can save again without loading the roster first.
        return {200, json_type, json_text(json{{"version", version_of(saved)}})};
    }

    server_settings settings_;
    roster_watch& watch_;
    std::string token_, port_;
    run_slots slots_;
    std::mutex saving_;
};

}  // namespace

// Sets up the watch, the token, the live server and the HTTP server in that order, since each uses
// those before it, then serves until ended.
int serve_command(int argc, char** argv) {
    CLI::App app{
        "tarnvale-balance serve: the roster's live page, on this machine alone. Every number of\n"
        "the roster is an input in place; a change is worked out at once, exactly, and can be\n"
        "saved into the file. The page's address, with its token, is printed on start; Ctrl-C\n"
        "ends it. Its API's answers are the command line's (balance/README.md).\n",
        "tarnvale-balance serve"};
    server_settings s;
    unsigned port = 0;
    s.threads = cores_available();
    app.add_option("roster", s.roster_file, "The roster: a TOML file")->required();
    add_whole_option(app, "--port", port, 0u, 65535u,
                     "The port on 127.0.0.1 (by default, or 0, a free one)");
    add_memory_option(app, s.memory);
    add_whole_option(app, "--threads", s.threads, 1u, 256u,
                     "Cores to share each run's matchups and samples over (by default all)");
    // A status here means that the command line has been dealt with, as by --help or an error, and
    // nothing is to be served.
    if (const std::optional<int> status = parse_command_line(app, argc, argv)) return *status;
    try {
        roster_watch watch(s.roster_file);
        const std::string token = random_token();
        live_server live(s, watch, token);
        http_server server(
            static_cast<std::uint16_t>(port), http_limits{},
            [&](const http_request& q) { return live.answer(q); },
            [](int status, const std::string& reason) { return error_answer(status, reason); });
        // With port 0 the system picks one, so the number is asked of the server and not taken
        // from the option.
        live.listening_on(server.port());

        std::atomic<bool> ending{false};
        std::mutex mutex;
        std::condition_variable woken;
        std::thread looking([&] {
            std::unique_lock lock(mutex);
            // Gives false when 200 ms pass without an end, which leads to a look, and true as soon
            // as ending is set, which leaves the loop.
            while (!woken.wait_for(lock, std::chrono::milliseconds(200),
                                   [&] { return ending.load(); }))
                watch.look();
        });
        // endl flushes, so the address appears at once even when the output goes to a pipe.
        std::cout << "serving " << s.roster_file << " at http://127.0.0.1:" << server.port()
                  << "/?token=" << token << std::endl;
        server.run();
        {
            // Set under the lock, so that it cannot fall between the thread's test of ending and
            // its wait, where the notification would be missed.
            std::lock_guard lock(mutex);
            ending = true;
        }
        woken.notify_one();
        // The thread uses watch, mutex and woken, so it must finish before they go out of scope.
        looking.join();
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "tarnvale-balance serve: " << e.what() << '\n';
        return 2;
    }
}

}  // namespace tarnvale_balance
