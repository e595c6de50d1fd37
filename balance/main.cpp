// tarnvale-balance: every roll of every matchup of a roster, with the exact
// odds that follow, worked out by the plug-in's own rules.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <fstream>
#include <iostream>
#include <optional>
#include <thread>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "odds.h"
#include "output.h"
#include "report.h"
#include "roster.h"

using namespace tarnvale_balance;

namespace {

// Raised for bad names, filters that leave nothing, and a report that cannot be written. Nothing
// catches it by type: main handles it as a std::exception, printing its message and returning 1.
struct usage_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Scans the list in order and returns the index of the first exact match, so a repeated name
// reaches only its first entry. An unset name gives -1, which select reads as "no filter"; an
// unknown one throws rather than returning -1, or a misspelt filter would quietly match
// everything.
template <class T>
int find_name(const std::vector<T>& list, const std::optional<std::string>& name,
              const char* kind) {
    if (!name) return -1;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].name == *name) return static_cast<int>(i);
    // The message lists the valid names, for example "no move named 'x' in the roster (moves: a,
    // b)", or "none" for an empty list.
    std::string known;
    for (const T& item : list) known += (known.empty() ? "" : ", ") + item.name;
    throw usage_error("no " + std::string(kind) + " named '" + *name + "' in the roster (" + kind +
                      "s: " + (known.empty() ? "none" : known) + ")");
}

// An unset field leaves that side of the matchup unrestricted; the fields that are set must all
// hold at once.
struct filters {
    std::optional<std::string> attacker, defender, move, weapon;
};

// Turns the names into indices first, so an unknown name fails before any matching. The result is
// ordered by attacker, defender, move, then weapon. Three characters with two moves and one weapon
// each give 3 * 2 * 2 * 1 = 12 matchups without filters.
std::vector<matchup> select(const roster& r, const filters& f) {
    const int attacker = find_name(r.characters, f.attacker, "character");
    const int defender = find_name(r.characters, f.defender, "character");
    const int move = find_name(r.moves, f.move, "move");
    const int weapon = find_name(r.weapons, f.weapon, "weapon");
    std::vector<matchup> chosen;
    for (int a = 0; a < static_cast<int>(r.characters.size()); ++a) {
        if (attacker >= 0 && a != attacker) continue;
        for (int d = 0; d < static_cast<int>(r.characters.size()); ++d) {
            if (d == a || (defender >= 0 && d != defender)) continue;
            // A character's moves and weapons are indices into the roster's own lists, so they
            // compare directly with what find_name returned.
            for (int m : r.characters[a].moves) {
                if (move >= 0 && m != move) continue;
                for (int w : r.characters[a].weapons)
                    if (weapon < 0 || w == weapon) chosen.push_back({a, d, m, w});
            }
        }
    }
    // Callers never get an empty list. The same character named on both sides has its own message,
    // since no move or weapon filter could make that fit.
    if (chosen.empty())
        throw usage_error(attacker >= 0 && attacker == defender
                              ? "a character never attacks itself"
                              : "no matchup fits: no character of the roster attacks with these "
                                "filters (a character fights only with the moves and weapons it "
                                "lists)");
    return chosen;
}

// Each matchup is independent of the others: shared out over the cores.
std::vector<matchup_view> work_out_all(const roster& r, const std::vector<matchup>& chosen,
                                       int hits, bool rolls, int sequence, unsigned threads) {
    // Sized up front so that each worker writes only its own slots, with no lock and no
    // reallocation. Results keep the order of chosen whatever the thread count.
    std::vector<matchup_view> views(chosen.size());
    std::atomic<std::size_t> next{0};
    // Written only by the thread that first sets failed, and read only after every join, so it
    // needs no lock of its own.
    std::exception_ptr failure;
    std::atomic<bool> failed{false};
    auto work = [&] {
        // The shared counter hands each index to exactly one worker. Once failed is set, workers
        // stop taking new matchups but finish the one in hand.
        for (std::size_t i; !failed && (i = next++) < chosen.size();) {
            try {
                matchup_view& v = views[i];
                v.m = chosen[i];
                brannock::roll_outcome table[brannock::roll_count];
                v.odds = work_out(r, v.m, hits, &table);
                // The table is passed to work_out on every call, but kept only when rolls are
                // wanted, which saves memory on large rosters.
                if (rolls) v.rolls.assign(table, table + brannock::roll_count);
                if (sequence > 0) v.sequence = opening_sequence(r, v.m, sequence);
            } catch (...) {
                // An exception leaving a thread's function would end the program, so the first is
                // stored for the caller and later ones are dropped.
                if (!failed.exchange(true)) failure = std::current_exception();
            }
        }
    };
    // One thread for each started block of 64 matchups, up to the number asked for: 63 matchups
    // run on one thread, 200 on at most 200 / 64 + 1 = 4.
    threads =
        std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(chosen.size() / 64 + 1)));
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread does a share itself; with one thread the pool stays
    // empty.
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    if (failure) std::rethrow_exception(failure);
    return views;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // The same bytes as on Linux: no "\r" before each "\n".
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    CLI::App app{
        "tarnvale-balance: every roll of every matchup of a roster, resolved by the game's own "
        "rules, with exact chances.\n"
        "A matchup is one character attacking another with one of its moves and one of its "
        "weapons. Roll k (a draw's remainder by 1000) comes up 33 times in 32768 draws for k "
        "below 768 and 32 times for the rest. The chance to knock out in n hits is the chance "
        "that the damages of n hits add up to the defender's max HP, each hit's roll taken as an "
        "independent draw.",
        "tarnvale-balance"};
    std::string roster_file, report_file;
    filters f;
    bool rolls = false, json = false;
    int hits = 5, sequence = 0;
    // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1.
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    app.add_option("roster", roster_file,
                   "The roster: a TOML file of characters, weapons and moves")
        ->required();
    app.add_option("--attacker", f.attacker, "Only matchups with this attacker");
    app.add_option("--defender", f.defender, "Only matchups with this defender");
    app.add_option("--move", f.move, "Only matchups with this move");
    app.add_option("--weapon", f.weapon, "Only matchups with this weapon");
    app.add_flag("--rolls", rolls, "Every roll of each matchup, and its distinct damages' chances");
    app.add_option("--hits", hits, "Knock-out chances for 1 to N hits (independent rolls)")
        ->check(CLI::Range(1, 64))
        ->capture_default_str();
    // The range applies to a value given on the command line, so the default 0 remains and means
    // that no sequence was asked for.
    app.add_option("--sequence", sequence,
                   "The first N attacks of a new game in each matchup, as the game rolls them")
        ->check(CLI::Range(1, 100000));
    app.add_flag("--json", json, "Everything as one JSON document on standard output");
    app.add_option("--report", report_file, "Also write an HTML report to this file");
    app.add_option("--threads", threads, "Cores to share the matchups over")
        ->check(CLI::Range(1, 256))
        ->capture_default_str();
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 also reports --help through this exception; exit prints the right text and returns
        // the matching code, 0 for help.
        return app.exit(e);
    }
    try {
        const roster r = read_roster(roster_file);
        const std::vector<matchup_view> views =
            work_out_all(r, select(r, f), hits, rolls, sequence, threads);
        // Written before anything goes to standard output, so a report that fails leaves that
        // output empty.
        if (!report_file.empty()) {
            std::ofstream page(report_file, std::ios::binary);
            if (!page) throw usage_error("cannot write the report " + report_file);
            write_report(page, r, views);
            // Flushing here brings out write errors, such as a full disk, that the destructor
            // would swallow.
            if (!page.flush()) throw usage_error("cannot write the report " + report_file);
        }
        if (json) {
            write_json(std::cout, r, views, rolls, sequence > 0);
        } else {
            write_table(std::cout, r, views);
            for (const matchup_view& v : views) {
                if (rolls) write_rolls(std::cout, r, v);
                if (sequence > 0) write_sequence(std::cout, r, v);
            }
        }
        std::cout.flush();
        // Output that could not be written in full must not end in exit code 0.
        if (!std::cout) return 1;
    } catch (const std::exception& e) {
        std::cerr << "tarnvale-balance: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
