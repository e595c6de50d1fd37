// tarnvale-balance serve: the built program started on a copy of a roster
// in the scratch folder, talked to over the loopback address. Every answer
// of its API is held to what the command line prints for the same options.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "serve/live_server.h"
#include "support/child_process.h"
#include "support/scratch_folder.h"

using namespace tarnvale_test;
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

const std::string program = program_folder() + BALANCE_FILE;
const std::string json_type = "application/json; charset=utf-8";

std::string data_file(const std::string& name) {
    return read_file(program_folder() + "balance_data/" + name);
}

// A folder of the scratch folder holding roster.toml, a copy of a test
// roster, for one test's server and its command lines.
std::string roster_folder(const std::string& name, const std::string& roster) {
    const fs::path folder = scratch_folder() / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    write_file((folder / "roster.toml").string(), roster);
    return folder.string();
}

// The command line's run of roster.toml in folder.
finished_program command(const std::string& folder, std::vector<std::string> words) {
    for (std::string& w : words) w = command_word(w);
    words.insert(words.begin(), {BALANCE_FILE, "roster.toml"});
    return run_program(program, words, folder, "");
}

// The error the server gives for what the command line refuses: its own
// message, as it prints it after "tarnvale-balance: " (or CLI11's first
// line, for words it cannot read).
void expect_the_command_lines_error(const http_reply& reply, const finished_program& refused) {
    ASSERT_NE(refused.exit_code, 0);
    ASSERT_EQ(reply.content_type, json_type);
    const std::string message = json::parse(reply.body).at("error").get<std::string>();
    const bool said =
        refused.error.find("tarnvale-balance: " + message + "\n") != std::string::npos ||
        refused.error.rfind(message + "\n", 0) == 0;
    EXPECT_TRUE(said) << "the server: " << message << "\nthe command line: " << refused.error;
}

std::string with_token(const served_roster& s, const std::string& path, const std::string& query) {
    return path + "?token=" + s.token() + (query.empty() ? "" : "&" + query);
}

// A query's `set` of PATH=VALUE.
std::string set(const std::string& assignment) {
    return "set=" + query_escaped(assignment);
}

struct option_set {
    std::string query;               // the API's parameters
    std::vector<std::string> words;  // the command line's options
};

// The demo's roster (four fighters, one fight), options of every kind.
const std::vector<option_set>& demo_options() {
    static const std::vector<option_set> options = {
        {"", {}},
        {"fights-only", {"--fights-only"}},
        {"matchups-only&attacker=troll", {"--matchups-only", "--attacker", "troll"}},
        {set("weapon.\"troll club\".magnitude=9"), {"--set", "weapon.\"troll club\".magnitude=9"}},
        {set("character.troll.endurance=20") + "&" + set("move.Slash.mastery.max=150") +
             "&fights-only=1",
         {"--set", "character.troll.endurance=20", "--set", "move.Slash.mastery.max=150",
          "--fights-only"}},
        {set("fight.\"demo battle\".order=speed") + "&" + set("character.troll.target=weakest") +
             "&fight=demo+battle",
         {"--set", "fight.\"demo battle\".order=speed", "--set", "character.troll.target=weakest",
          "--fight", "demo battle"}},
        {"hits=3&exact&in-fights", {"--hits", "3", "--exact", "--in-fights"}},
        {"sample=2000&fights-only", {"--sample", "2000", "--fights-only"}},
        {"rolls&attacker=aldric&defender=troll&sequence=4",
         {"--rolls", "--attacker", "aldric", "--defender", "troll", "--sequence", "4"}},
        {"replay=7&fights-only", {"--replay", "7", "--fights-only"}},
        {"vary=" + query_escaped("weapon.\"troll club\".magnitude=6..8") + "&fights-only",
         {"--vary", "weapon.\"troll club\".magnitude=6..8", "--fights-only"}},
        {"sensitivity&" + set("weapon.longsword.magnitude=12"),
         {"--sensitivity", "--set", "weapon.longsword.magnitude=12"}},
    };
    return options;
}

}  // namespace

// --- The API against the command line -------------------------------------------

class served_demo : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ = roster_folder("served_demo", data_file("demo_roster.toml"));
        server_ = new served_roster(program, {"roster.toml"}, folder_);
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    static std::string folder_;
    static served_roster* server_;
};
std::string served_demo::folder_;
served_roster* served_demo::server_ = nullptr;

TEST_F(served_demo, PrintsItsAddressWithAFreshTokenOnItsFirstLine) {
    const std::string& line = server_->first_line();
    EXPECT_EQ(line, "serving roster.toml at http://127.0.0.1:" + std::to_string(server_->port()) +
                        "/?token=" + server_->token());
    ASSERT_EQ(server_->token().size(), 32u);
    EXPECT_EQ(server_->token().find_first_not_of("0123456789abcdef"), std::string::npos);
    // Another server's token is another.
    served_roster other(program, {"roster.toml"}, folder_);
    EXPECT_NE(other.token(), server_->token());
    EXPECT_NE(other.port(), server_->port());
}

TEST_F(served_demo, ServesThePageAtItsAddressAndFetchesNothingFromElsewhere) {
    http_client client(server_->port());
    const std::string address = server_->first_line().substr(server_->first_line().find("/?"));
    const http_reply page = client.get(address);
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.content_type, "text/html; charset=utf-8");
    EXPECT_EQ(page.body.rfind("<!DOCTYPE html>", 0), 0u);
    for (const char* elsewhere : {"http://", "https://", "//cdn", "<script src", "<link "})
        EXPECT_EQ(page.body.find(elsewhere), std::string::npos) << elsewhere;
    // localhost is the same machine's name for it.
    const http_headers localhost = {{"Host", "localhost:" + std::to_string(server_->port())}};
    EXPECT_EQ(client.get(address, localhost).status, 200);
}

TEST_F(served_demo, EachRunIsTheCommandLinesJsonByteForByte) {
    http_client client(server_->port());
    for (const option_set& o : demo_options()) {
        SCOPED_TRACE(o.query);
        std::vector<std::string> words = o.words;
        words.push_back("--json");
        const finished_program expected = command(folder_, words);
        ASSERT_EQ(expected.exit_code, 0) << expected.error;
        const http_reply reply = client.get(with_token(*server_, "/api/run", o.query));
        EXPECT_EQ(reply.status, 200) << reply.body;
        EXPECT_EQ(reply.content_type, json_type);
        EXPECT_EQ(reply.body, expected.output);
    }
}

TEST_F(served_demo, EachReportIsTheCommandLinesPageByteForByte) {
    http_client client(server_->port());
    for (const option_set& o :
         {option_set{"", {}},
          option_set{set("weapon.\"troll club\".magnitude=9") + "&fights-only",
                     {"--set", "weapon.\"troll club\".magnitude=9", "--fights-only"}}}) {
        SCOPED_TRACE(o.query);
        std::vector<std::string> words = o.words;
        words.insert(words.end(), {"--report", "report.html"});
        const finished_program written = command(folder_, words);
        ASSERT_EQ(written.exit_code, 0) << written.error;
        const http_reply reply = client.get(with_token(*server_, "/api/report", o.query));
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.content_type, "text/html; charset=utf-8");
        EXPECT_EQ(reply.body, read_file(folder_ + "/report.html"));
    }
    fs::remove(fs::path(folder_) / "report.html");
}

TEST_F(served_demo, WhatTheCommandLineRefusesIsRefusedWithItsMessage) {
    http_client client(server_->port());
    const struct {
        std::string query;
        std::vector<std::string> words;
    } cases[] = {
        {"hits=0", {"--hits", "0"}},
        {"sample=010", {"--sample", "010"}},
        {set("character.troll.lvl=3"), {"--set", "character.troll.lvl=3"}},
        {set("weapon.longsword.magnitude=big"), {"--set", "weapon.longsword.magnitude=big"}},
        {"attacker=nobody", {"--attacker", "nobody"}},
        {"fight=nowhere", {"--fight", "nowhere"}},
        {"matchups-only&fights-only", {"--matchups-only", "--fights-only"}},
        {"sensitivity&sample=100", {"--sensitivity", "--sample", "100"}},
        // A value that looks like an option is the option's value still.
        {set("--report=x.html"), {"--set=--report=x.html"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        std::vector<std::string> words = c.words;
        words.push_back("--json");
        const http_reply reply = client.get(with_token(*server_, "/api/run", c.query));
        EXPECT_EQ(reply.status, 400) << reply.body;
        expect_the_command_lines_error(reply, command(folder_, words));
    }
    EXPECT_FALSE(fs::exists(fs::path(folder_) / "x.html"));
}

TEST_F(served_demo, TheRostersEntriesGiveEveryNumberWithItsPlaceAndPath) {
    http_client client(server_->port());
    const http_reply reply = client.get(with_token(*server_, "/api/roster", ""));
    ASSERT_EQ(reply.status, 200);
    const json r = json::parse(reply.body);
    EXPECT_EQ(r["file"], "roster.toml");
    EXPECT_EQ(r["stale"], false);
    EXPECT_EQ(r["errors"], json::array());
    EXPECT_EQ(r["version"].get<std::string>().size(), 16u);
    std::map<std::string, json> numbers;
    for (const json& entry : r["entries"])
        for (const json& n : entry["numbers"]) numbers[n["path"].get<std::string>()] = n;
    const std::string roster = data_file("demo_roster.toml");
    // The place of a number is where its text stands in the file.
    const auto at = [&](const std::string& place) {
        const std::size_t column = place.rfind(':'), line_at = place.rfind(':', column - 1);
        std::size_t line = std::stoul(place.substr(line_at + 1)), from = 0;
        while (--line > 0) from = roster.find('\n', from) + 1;
        return from + std::stoul(place.substr(column + 1)) - 1;
    };
    const struct {
        std::string path, value;
        json choices;
    } cases[] = {
        {"weapon.\"troll club\".magnitude", "7", nullptr},
        {"character.troll.level", "8", nullptr},
        {"move.Slash.mastery.max", "", nullptr},
        {"fight.\"demo battle\".rounds", "", nullptr},
        {"fight.\"demo battle\".order", "sides", json{"sides", "speed"}},
        {"character.troll.target", "", json{"first", "weakest"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_EQ(numbers.count(c.path), 1u);
        const json& n = numbers[c.path];
        EXPECT_EQ(n["choices"], c.choices);
        const std::string value = n["value"], place = n["place"];
        if (!c.value.empty()) {
            EXPECT_EQ(value, c.value);
        }
        if (!place.empty()) {
            EXPECT_EQ(place.rfind("roster.toml:", 0), 0u);
            EXPECT_EQ(roster.compare(at(place), value.size(), value), 0) << place;
        }
        // Each path is one --set the command line takes, which gives what
        // the roster gives.
        const finished_program same =
            command(folder_, {"--set", c.path + "=" + value, "--json", "--fights-only"});
        const finished_program plain = command(folder_, {"--json", "--fights-only"});
        EXPECT_EQ(same.exit_code, 0) << same.error;
        EXPECT_EQ(same.output, plain.output);
    }
}

// --- Hostile requests --------------------------------------------------------------

// The four-a-side roster, under a budget of a megabyte: its fight is past
// the exact limits, as a request can ask for it.
TEST(serve_hostile, EachBadRequestIsRefusedAndTheNextIsAnswered) {
    const std::string folder = roster_folder("serve_hostile", data_file("four_a_side.toml"));
    served_roster server(program, {"roster.toml", "--memory", "1M"}, folder);
    ASSERT_NE(server.port(), 0) << server.first_line();
    const std::string port = std::to_string(server.port());
    const std::string token = server.token();
    const std::string wrong = std::string(31, '0') + (token.back() == '0' ? "1" : "0");
    const std::string fine = with_token(server, "/api/roster", "");
    const struct {
        const char* what;
        std::string target;
        http_headers headers;
        int status;
        std::string message;  // "": the command line's, for words
        std::vector<std::string> words{};
    } cases[] = {
        {"a foreign Host",
         fine,
         {{"Host", "evil.example:" + port}},
         403,
         "the page is served to 127.0.0.1:" + port + " only"},
        {"a foreign port",
         fine,
         {{"Host", "127.0.0.1:1"}},
         403,
         "the page is served to 127.0.0.1:" + port + " only"},
        {"no token",
         "/api/roster",
         {},
         403,
         "the request has no token: the page's address, as the server printed it, holds it"},
        {"no token for the page",
         "/",
         {},
         403,
         "the request has no token: the page's address, as the server printed it, holds it"},
        {"a wrong token", "/api/roster?token=" + wrong, {}, 403, "the token is not this server's"},
        {"a wrong token in the header",
         "/api/roster",
         {{"X-Tarnvale-Token", wrong}},
         403,
         "the token is not this server's"},
        {"a token's beginning",
         "/api/roster?token=" + token.substr(0, 16),
         {},
         403,
         "the token is not this server's"},
        {"a query past 64 KiB",
         with_token(server, "/api/run", "fight=" + std::string(70000, 'a')),
         {},
         413,
         "the query holds 70045 bytes, more than the 65536 a request takes"},
        {"a request line past the headers' room",
         with_token(server, "/api/run", "fight=" + std::string(200000, 'a')),
         {},
         413,
         "the request is larger than the server takes"},
        {"bytes that are not UTF-8",
         with_token(server, "/api/run", "fight=%FF%FE"),
         {},
         400,
         "the query is not UTF-8: each parameter is UTF-8 text, percent-encoded"},
        {"a broken escape",
         with_token(server, "/api/run", "fight=%G1"),
         {},
         400,
         "the query holds a '%' that is not followed by two hex digits"},
        {"a path to write",
         with_token(server, "/api/run", "report=%2Ftmp%2Fx.html"),
         {},
         400,
         "'report' is not a request's to give: the server runs its own roster, with its own "
         "memory and threads, and writes no file"},
        {"a path to read",
         with_token(server, "/api/run", "numbers-from=..%2Fsecret.wdl"),
         {},
         400,
         "'numbers-from' is not a request's to give: the server runs its own roster, with its "
         "own memory and threads, and writes no file"},
        {"another roster",
         with_token(server, "/api/run", "roster=%2Fetc%2Fpasswd"),
         {},
         400,
         "'roster' is not a request's to give: the server runs its own roster, with its own "
         "memory and threads, and writes no file"},
        {"a more generous budget",
         with_token(server, "/api/run", "memory=4G"),
         {},
         400,
         "'memory' is not a request's to give: the server runs its own roster, with its own "
         "memory and threads, and writes no file"},
        {"an unknown parameter",
         with_token(server, "/api/run", "fights-olny"),
         {},
         400,
         "no parameter 'fights-olny' (parameters: fights-only, matchups-only, in-fights, exact, "
         "rolls, strict, sensitivity, all, set, fight, attacker, defender, move, weapon, sample, "
         "hits, sequence, replay, vary, want, toward); did you mean 'fights-only'?"},
        {"a flag with a value",
         with_token(server, "/api/run", "exact=yes"),
         {},
         400,
         "'exact' is a flag: give it alone or as exact=1"},
        {"a --set of an unknown path",
         with_token(server, "/api/run", set("weapon.weapon9.magnitude=3")),
         {},
         400,
         "",
         {"--set", "weapon.weapon9.magnitude=3", "--json", "--memory", "1M"}},
        {"a run past the limits",
         with_token(server, "/api/run", "exact&fights-only"),
         {},
         422,
         "",
         {"--exact", "--fights-only", "--json", "--memory", "1M"}},
        {"no such page",
         with_token(server, "/api/files", ""),
         {},
         404,
         "no page /api/files: the server gives /, /api/run, /api/report, /api/roster and "
         "/api/save"},
        {"a save by GET",
         with_token(server, "/api/save", ""),
         {},
         405,
         "this page takes POST alone"},
    };
    http_client client(server.port());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const http_reply reply = client.get(c.target, c.headers);
        EXPECT_EQ(reply.status, c.status) << reply.body;
        EXPECT_EQ(reply.content_type, json_type);
        if (!c.message.empty()) {
            const json error = {{"error", c.message}};
            EXPECT_EQ(reply.body, error.dump());
        } else {
            expect_the_command_lines_error(reply, command(folder, c.words));
        }
        // The server answers the next request.
        EXPECT_EQ(client.get(fine).status, 200);
    }
    // Bytes that are not HTTP, a header past the room, a body past 64 KiB.
    const struct {
        const char* what;
        std::string bytes;
        int status;
    } raw[] = {
        {"not HTTP", "\x16\x03\x01\x02\x00 hello\r\n\r\n", 400},
        {"a header past the room",
         "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\nX-Long: " + std::string(90000, 'x') +
             "\r\n\r\n",
         413},
        {"a body past 64 KiB",
         "POST " + with_token(server, "/api/save", "") + " HTTP/1.1\r\nHost: 127.0.0.1:" + port +
             "\r\nContent-Length: 70000\r\n\r\n" + std::string(70000, '{'),
         413},
    };
    for (const auto& r : raw) {
        SCOPED_TRACE(r.what);
        const http_reply reply = client.raw(r.bytes);
        EXPECT_EQ(reply.status, r.status) << reply.body;
        EXPECT_EQ(client.get(fine).status, 200);
    }
}

// --- The file on disk --------------------------------------------------------------

namespace {

json roster_of(http_client& client, const served_roster& server) {
    const http_reply reply = client.get(with_token(server, "/api/roster", ""));
    EXPECT_EQ(reply.status, 200);
    return json::parse(reply.body);
}

std::string value_at(const json& roster, const std::string& path) {
    for (const json& entry : roster["entries"])
        for (const json& n : entry["numbers"])
            if (n["path"] == path) return n["value"];
    return "";
}

// The roster as the server gives it once its version is another than
// before, looked for every 50 ms for at most 10 seconds (the server looks
// every 200 ms: a generous bound, not a timing).
json changed_roster_of(http_client& client, const served_roster& server,
                       const std::string& before) {
    json r;
    for (int i = 0; i < 200; ++i) {
        r = roster_of(client, server);
        if (r["version"] != before) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return r;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

}  // namespace

TEST(serve_file, AnEditOfTheFileIsReadAgainAndABrokenOneKeepsTheLastGood) {
    const std::string demo = data_file("demo_roster.toml");
    const std::string folder = roster_folder("serve_file", demo);
    served_roster server(program, {"roster.toml"}, folder);
    http_client client(server.port());
    const json first = roster_of(client, server);
    const std::string club = "weapon.\"troll club\".magnitude";
    ASSERT_EQ(value_at(first, club), "7");

    const std::string edited = replaced(demo, "magnitude = 7", "magnitude = 11");
    write_file(folder + "/roster.toml", edited);
    const json second = changed_roster_of(client, server, first["version"]);
    EXPECT_NE(second["version"], first["version"]);
    EXPECT_EQ(second["stale"], false);
    EXPECT_EQ(value_at(second, club), "11");
    const http_reply run = client.get(with_token(server, "/api/run", "fights-only"));
    EXPECT_EQ(run.body, command(folder, {"--json", "--fights-only"}).output);

    // A broken file: its error as the command line words it, the last good
    // roster's entries and runs, marked stale.
    write_file(folder + "/roster.toml", replaced(edited, "magnitude = 11", "magnitude = \"x\""));
    const finished_program refused = command(folder, {"--json"});
    const json broken = changed_roster_of(client, server, second["version"]);
    EXPECT_EQ(broken["stale"], true);
    ASSERT_EQ(broken["errors"].size(), 1u);
    EXPECT_EQ(refused.error, "tarnvale-balance: " + broken["errors"][0].get<std::string>() + "\n");
    EXPECT_EQ(broken["errors"][0].get<std::string>().rfind("roster.toml:", 0), 0u);
    EXPECT_EQ(broken["entries"], second["entries"]);
    EXPECT_EQ(client.get(with_token(server, "/api/run", "fights-only")).body, run.body);

    // Mended: read again, no longer stale.
    write_file(folder + "/roster.toml", demo);
    const json mended = changed_roster_of(client, server, broken["version"]);
    EXPECT_EQ(mended["stale"], false);
    EXPECT_EQ(mended["version"], first["version"]);
    EXPECT_EQ(value_at(mended, club), "7");
}

// --- Saving ------------------------------------------------------------------------

TEST(serve_save, ChangesAreWrittenInPlaceAfterTheVersionIsChecked) {
    const std::string demo = data_file("demo_roster.toml");
    const std::string folder = roster_folder("serve_save", demo);
    served_roster server(program, {"roster.toml"}, folder);
    http_client client(server.port());
    const std::string save = with_token(server, "/api/save", "");
    const std::string version = roster_of(client, server)["version"];
    const std::vector<std::string> sets = {
        "weapon.\"troll club\".magnitude=9", "move.Slash.mastery.max=125",
        "fight.\"demo battle\".order=speed", "move.Stomp.cost=4"};
    const json request = {{"version", version}, {"set", sets}};

    // A --set the command line refuses is refused with its message, and
    // nothing is written.
    const json wrong = {{"version", version}, {"set", {"weapon.club.magnitude=9"}}};
    const http_reply refused = client.post(save, wrong.dump());
    EXPECT_EQ(refused.status, 400);
    expect_the_command_lines_error(refused,
                                   command(folder, {"--set", "weapon.club.magnitude=9", "--json"}));
    EXPECT_EQ(client.post(save, "[1, 2").status, 400);
    EXPECT_EQ(read_file(folder + "/roster.toml"), demo);

    // The file as the command line would run it with the same --set words.
    std::vector<std::string> words;
    for (const std::string& s : sets) words.insert(words.end(), {"--set", s});
    words.push_back("--json");
    const finished_program changed = command(folder, words);

    const http_reply saved = client.post(save, request.dump());
    ASSERT_EQ(saved.status, 200) << saved.body;
    std::string expected = replaced(demo, "magnitude = 7", "magnitude = 9");
    expected = replaced(expected, "mastery = [80, 120]", "mastery = [80, 125]");
    // A key the file leaves out: after its table's last key.
    expected =
        replaced(expected, "action = \"stomp_action\"\n", "action = \"stomp_action\"\ncost = 4\n");
    expected = replaced(expected, "foes = [\"troll\", \"goblin\"]\n",
                        "foes = [\"troll\", \"goblin\"]\norder = \"speed\"\n");
    const std::string written = read_file(folder + "/roster.toml");
    EXPECT_EQ(written, expected);
    EXPECT_EQ(command(folder, {"--json"}).output, changed.output);
    EXPECT_FALSE(fs::exists(fs::path(folder) / "roster.toml.saving"));
    // The new version is the file's, as the roster gives it.
    const std::string now = json::parse(saved.body).at("version");
    EXPECT_NE(now, version);
    EXPECT_EQ(roster_of(client, server)["version"], now);

    // A save against the version before: the file changed since, and stays.
    const http_reply conflict = client.post(save, request.dump());
    EXPECT_EQ(conflict.status, 409);
    EXPECT_EQ(conflict.body,
              R"({"error":"the roster file has changed since it was read: reload it"})");
    EXPECT_EQ(read_file(folder + "/roster.toml"), written);
}

// --- Load ---------------------------------------------------------------------------

// 16 clients, 1,000 requests in all, of a mix of option sets: every answer
// the command line's.
TEST_F(served_demo, SixteenClientsAThousandRequestsEveryAnswerTheCommandLines) {
    std::vector<option_set> mix;
    for (const std::string v : {"5", "6", "7", "8", "9", "10", "12"})
        mix.push_back({set("weapon.\"troll club\".magnitude=" + v) + "&fights-only",
                       {"--set", "weapon.\"troll club\".magnitude=" + v, "--fights-only"}});
    mix.push_back({"fights-only", {"--fights-only"}});
    mix.push_back({"matchups-only&defender=mira", {"--matchups-only", "--defender", "mira"}});
    mix.push_back({set("character.aldric.speed=20"), {"--set", "character.aldric.speed=20"}});
    std::vector<std::string> expected;
    for (const option_set& o : mix) {
        std::vector<std::string> words = o.words;
        words.push_back("--json");
        const finished_program p = command(folder_, words);
        ASSERT_EQ(p.exit_code, 0) << p.error;
        expected.push_back(p.output);
    }
    constexpr int clients = 16, requests = 1000;
    std::atomic<int> next{0}, answered{0}, wrong{0};
    std::mutex first_wrong;
    std::string first;
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&] {
            http_client client(server_->port());
            for (int i; (i = next++) < requests;) {
                const std::size_t k = static_cast<std::size_t>(i * 7 + i / 10) % mix.size();
                const http_reply reply = client.get(with_token(*server_, "/api/run", mix[k].query));
                ++answered;
                if (reply.status != 200 || reply.body != expected[k]) {
                    ++wrong;
                    std::lock_guard lock(first_wrong);
                    if (first.empty())
                        first = mix[k].query + ": " + std::to_string(reply.status) + " " +
                                reply.body.substr(0, 300);
                }
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(answered, requests);
    EXPECT_EQ(wrong, 0) << first;
}

#if !defined(_WIN32)
TEST(serve_signal, CtrlCEndsItWithStatusZero) {
    const std::string folder = roster_folder("serve_signal", data_file("demo_roster.toml"));
    served_roster server(program, {"roster.toml"}, folder);
    {
        http_client client(server.port());
        EXPECT_EQ(client.get(with_token(server, "/api/roster", "")).status, 200);
    }
    EXPECT_EQ(server.interrupt(), 0);
}
#endif
