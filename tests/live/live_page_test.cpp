// The live balance page in a real browser: the built `tarnvale-balance
// serve` on a copy of the demo's roster, and Debian's headless Chromium
// driven over its DevTools protocol, reading from the page what a designer
// sees. Each number the page shows is held to the command line's for the
// same changes; saving is held to the expected file; an edit of the file on
// disk must show on the page; the page's words must keep clear of each
// other.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "devtools_client.h"
#include "layout/browser_layout.h"
#include "serve/live_server.h"
#include "support/child_process.h"
#include "support/scratch_folder.h"

namespace tarnvale_test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

const std::string program = program_folder() + BALANCE_FILE;
const std::string club = "weapon.\"troll club\".magnitude";

std::string demo_roster() {
    return read_file(program_folder() + "balance_data/demo_roster.toml");
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at == std::string::npos) {
        ADD_FAILURE() << "no '" << from << "' in the roster";
        return text;
    }
    return text.replace(at, from.size(), to);
}

// A JavaScript string literal of text.
std::string js(const std::string& text) {
    return json(text).dump();
}

class live_page : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        browser_ = new headless_browser((scratch_folder() / "live_browser").string());
    }
    static void TearDownTestSuite() {
        delete browser_;
        browser_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(browser_->ready()) << browser_->error();
        folder_ =
            (scratch_folder() / ::testing::UnitTest::GetInstance()->current_test_info()->name())
                .string();
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        save_roster(demo_roster());
        server_ = std::make_unique<served_roster>(program, std::vector<std::string>{"roster.toml"},
                                                  folder_);
        ASSERT_NE(server_->port(), 0) << server_->first_line();
        origin_ = "http://127.0.0.1:" + std::to_string(server_->port()) + "/";
    }
    void TearDown() override {
        server_.reset();
        if (!HasFailure()) fs::remove_all(folder_);
    }

    std::string roster() const { return folder_ + "/roster.toml"; }
    // The roster file written anew as an editor saves it: beside it, then
    // renamed over it, so that the server never reads it half written.
    void save_roster(const std::string& text) const {
        write_file(roster() + ".new", text);
        fs::rename(roster() + ".new", roster());
    }

    // The page at its address with the token, drawn once.
    void open(const std::string& query = "") {
        browser_->evaluate("window.leftBehind = true");
        browser_->call("Page.navigate", {{"url", origin_ + "?token=" + server_->token() + query}});
        drawn();
    }
    // The page (a new document) drawn once.
    void drawn() {
        ASSERT_TRUE(browser_->wait_until(
            "!window.leftBehind && document.body && document.body.dataset.drawn"))
            << "the page never drew its numbers: " << page_text();
    }

    std::string page_text() { return browser_->evaluate("document.body.innerText").dump(); }

    // The heroes' win chance the page shows for the demo's fight.
    std::string heroes_win() {
        const json v = browser_->evaluate(
            "(() => { const f = [...document.querySelectorAll('[data-fight]')]"
            ".find((e) => e.dataset.fight === 'demo battle'); return f ? f.dataset.heroesWin : ''; "
            "})()");
        return v.is_string() ? v.get<std::string>() : "";
    }

    // The command line's heroes' win chance for the roster file now.
    std::string command_line_heroes_win(const std::vector<std::string>& sets) {
        std::vector<std::string> words = {BALANCE_FILE, "roster.toml", "--json"};
        for (const std::string& s : sets) words.insert(words.end(), {"--set", command_word(s)});
        const finished_program run = run_program(program, words, folder_, "");
        EXPECT_EQ(run.exit_code, 0) << run.error;
        const json doc = json::parse(run.output, nullptr, false);
        if (doc.is_discarded()) return "";
        return doc.at("fights").at(0).at("heroes_win").get<std::string>();
    }

    std::string input_value(const std::string& path) {
        const json v = browser_->evaluate(
            "(() => { const i = [...document.querySelectorAll("
            "'[data-path]')].find((e) => e.dataset.path === " +
            js(path) + "); return i ? i.value : null; })()");
        return v.is_string() ? v.get<std::string>() : "(no input)";
    }

    // Types value into the number's input, as a designer does.
    void type(const std::string& path, const std::string& value) {
        const json done = browser_->evaluate(
            "(() => { const i = [...document.querySelectorAll('[data-path]')].find((e) => "
            "e.dataset.path === " +
            js(path) + "); if (!i) return false; i.focus(); i.value = " + js(value) +
            "; i.dispatchEvent(new Event('input', { bubbles: true })); return true; })()");
        ASSERT_EQ(done, json(true)) << "no input for " << path;
    }

    // Waits for the heroes' win chance to become expected.
    void expect_heroes_win(const std::string& expected, const std::string& what) {
        const bool shown = browser_->wait_until(
            "(() => { const f = [...document.querySelectorAll('[data-fight]')]"
            ".find((e) => e.dataset.fight === 'demo battle'); return f && "
            "f.dataset.heroesWin === " +
            js(expected) + " && !document.body.classList.contains('stale'); })()");
        EXPECT_TRUE(shown) << what << ": the page shows " << heroes_win() << ", the command line "
                           << expected;
    }

    std::vector<std::string> address_sets() {
        return browser_->evaluate("new URLSearchParams(location.search).getAll('set')")
            .get<std::vector<std::string>>();
    }

    void click(const std::string& selector) {
        ASSERT_EQ(browser_->evaluate("(() => { const b = document.querySelector(" + js(selector) +
                                     "); if (!b) return false; b.click(); return true; })()"),
                  json(true))
            << "nothing to click at " << selector;
    }

    bool notes_say(const std::string& words) {
        return browser_->wait_until("document.getElementById('notes').innerText.includes(" +
                                    js(words) + ")");
    }

    static headless_browser* browser_;
    std::string folder_, origin_;
    std::unique_ptr<served_roster> server_;
};
headless_browser* live_page::browser_ = nullptr;

TEST_F(live_page, AChangeShowsTheCommandLinesOddsAndStaysInTheAddressUntilUndone) {
    browser_->call("Network.enable");
    open();
    const std::string file_odds = command_line_heroes_win({});
    expect_heroes_win(file_odds, "the file's numbers");
    EXPECT_EQ(input_value(club), "7");

    type(club, "9");
    expect_heroes_win(command_line_heroes_win({club + "=9"}), "the troll club's magnitude 9");
    EXPECT_EQ(address_sets(), std::vector<std::string>{club + "=9"});
    EXPECT_EQ(browser_->evaluate("document.querySelectorAll('#changes li').length"), json(1));

    // Reloaded, or sent to a colleague: the same change, the same odds.
    browser_->evaluate("window.leftBehind = true");
    browser_->call("Page.reload");
    drawn();
    EXPECT_EQ(input_value(club), "9");
    expect_heroes_win(command_line_heroes_win({club + "=9"}), "the page reloaded");

    click("#changes button");
    expect_heroes_win(file_odds, "the change undone");
    EXPECT_EQ(input_value(club), "7");
    EXPECT_TRUE(address_sets().empty());

    // Two changes, undone at once.
    type(club, "5");
    type("character.aldric.level", "7");
    expect_heroes_win(command_line_heroes_win({club + "=5", "character.aldric.level=7"}),
                      "two changes");
    click("#undo-all");
    expect_heroes_win(file_odds, "every change undone");

    // A value the command line refuses: its message, the input marked, the
    // odds shown out of date until the value is one the roster takes.
    type(club, "seven");
    const finished_program refused = run_program(
        program, {BALANCE_FILE, "roster.toml", "--set", command_word(club + "=seven"), "--json"},
        folder_, "");
    const std::string prefix = "tarnvale-balance: ";
    ASSERT_EQ(refused.error.rfind(prefix, 0), 0u) << refused.error;
    EXPECT_TRUE(
        notes_say(refused.error.substr(prefix.size(), refused.error.find('\n') - prefix.size())))
        << page_text();
    EXPECT_TRUE(browser_->wait_until(
        "document.body.classList.contains('stale') && [...document.querySelectorAll("
        "'[data-path]')].find((e) => e.dataset.path === " +
        js(club) + ").classList.contains('refused')"));
    type(club, "7");
    expect_heroes_win(file_odds, "the refused value mended");
    EXPECT_TRUE(address_sets().empty());

    // A word picked from a list: the fight's order.
    const std::string order = "fight.\"demo battle\".order";
    EXPECT_EQ(input_value(order), "sides");
    type(order, "speed");
    expect_heroes_win(command_line_heroes_win({order + "=speed"}), "the fight's order by speed");
    EXPECT_EQ(address_sets(), std::vector<std::string>{order + "=speed"});
    click("#undo-all");
    expect_heroes_win(file_odds, "the order undone");

    // The page asked the server alone for everything it shows.
    std::vector<std::string> elsewhere;
    for (const json& e : browser_->take_events("Network.requestWillBeSent")) {
        const std::string url = e["params"]["request"]["url"].get<std::string>();
        if (url.rfind(origin_, 0) != 0) elsewhere.push_back(url);
    }
    EXPECT_TRUE(elsewhere.empty()) << "the page fetched " << elsewhere.front();
    browser_->call("Network.disable");
}

// Answers that come back out of order: the page shows the last change's,
// whenever the answer to an earlier one arrives.
TEST_F(live_page, TheAnswersToTheLastChangeAreTheOnesShown) {
    open();
    browser_->call("Fetch.enable",
                   {{"patterns", json::array({json{{"urlPattern", "*/api/run*"}},
                                              json{{"urlPattern", "*/api/report*"}}})}});
    // The requests the page sent, held back in the browser.
    std::vector<json> held;
    const auto hold = [&](std::size_t count) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (held.size() < count && std::chrono::steady_clock::now() < until) {
            browser_->evaluate("new Promise((done) => setTimeout(done, 20))");
            for (json& e : browser_->take_events("Fetch.requestPaused")) held.push_back(e);
        }
        return held.size() == count;
    };
    const auto let_go = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            browser_->call("Fetch.continueRequest",
                           {{"requestId", held[i]["params"]["requestId"]}});
    };
    type(club, "8");
    ASSERT_TRUE(hold(2));
    type(club, "10");
    ASSERT_TRUE(hold(4));
    let_go(2, 4);
    const std::string last = command_line_heroes_win({club + "=10"});
    expect_heroes_win(last, "the last change's answers");
    let_go(0, 2);
    browser_->call("Fetch.disable");
    // Time for the earlier answers to arrive and be passed over.
    browser_->evaluate("new Promise((done) => setTimeout(done, 500))");
    EXPECT_EQ(heroes_win(), last);
}

// The time from a change to the page drawn again, measured in the browser:
// a figure for the notes, not a test of speed.
TEST_F(live_page, SaysHowLongAChangeTakesToBeDrawn) {
    open();
    std::vector<double> asked, typed;
    for (int i = 0; i < 12; ++i) {
        const std::string value = std::to_string(6 + i % 5);
        const json before = browser_->evaluate("document.body.dataset.drawn");
        type(club, value);
        ASSERT_TRUE(browser_->wait_until("document.body.dataset.drawn !== " + before.dump() +
                                         " && !document.body.classList.contains('stale')"));
        asked.push_back(
            std::stod(browser_->evaluate("document.body.dataset.redrawMs").get<std::string>()));
        typed.push_back(std::stod(
            browser_->evaluate("document.body.dataset.sinceChangeMs").get<std::string>()));
    }
    std::sort(asked.begin(), asked.end());
    std::sort(typed.begin(), typed.end());
    std::cout << "A change on the demo's page, asked of the server to drawn and laid out: median "
              << asked[asked.size() / 2] << " ms, slowest " << asked.back()
              << " ms; from the keystroke (with the 100 ms wait for the next): median "
              << typed[typed.size() / 2] << " ms, slowest " << typed.back() << " ms\n";
}

TEST_F(live_page, SavesTheChangesIntoTheFileInPlaceAndSaysWhenTheFileChangedFirst) {
    open();
    type(club, "9");
    type("move.Stomp.cost", "3");
    expect_heroes_win(command_line_heroes_win({club + "=9", "move.Stomp.cost=3"}), "two changes");
    click("#save");
    ASSERT_TRUE(notes_say("Saved 2 changes into roster.toml")) << page_text();
    // Only the numbers' text changed; the cost the file left out, after
    // Stomp's last key.
    const std::string saved =
        replaced(replaced(demo_roster(), "name = \"troll club\"\nmagnitude = 7",
                          "name = \"troll club\"\nmagnitude = 9"),
                 "action = \"stomp_action\"\n", "action = \"stomp_action\"\ncost = 3\n");
    EXPECT_EQ(read_file(roster()), saved);
    EXPECT_TRUE(browser_->wait_until("document.querySelectorAll('#changes li').length === 0"));
    EXPECT_EQ(input_value(club), "9");
    expect_heroes_win(command_line_heroes_win({}), "the saved file");

    // The page has not yet seen the file's new bytes (its looks held back):
    // the save is refused, and the page offers to read the file again.
    browser_->call("Fetch.enable",
                   {{"patterns", json::array({json{{"urlPattern", "*/api/roster*"}}})}});
    type("character.aldric.level", "6");
    const std::string edited = replaced(saved, "endurance = 18", "endurance = 19");
    save_roster(edited);
    click("#save");
    ASSERT_TRUE(notes_say("the roster file has changed since it was read: reload it"))
        << page_text();
    EXPECT_EQ(read_file(roster()), edited);
    for (const json& paused : browser_->take_events("Fetch.requestPaused"))
        browser_->call("Fetch.continueRequest", {{"requestId", paused["params"]["requestId"]}});
    browser_->call("Fetch.disable");
    click("#reload");
    EXPECT_TRUE(browser_->wait_until(
        "[...document.querySelectorAll('[data-path]')].find((e) => e.dataset.path === "
        "'character.troll.endurance').value === '19'"));
    EXPECT_EQ(input_value("character.aldric.level"), "6")
        << browser_->evaluate("location.search").dump() << page_text();
    expect_heroes_win(command_line_heroes_win({"character.aldric.level=6"}),
                      "the change kept over the file read again");
}

TEST_F(live_page, AnEditOfTheFileOnDiskShowsOnThePageKeepingTheChangesThatStillApply) {
    open();
    type("character.aldric.level", "6");
    type(club, "8");
    expect_heroes_win(command_line_heroes_win({"character.aldric.level=6", club + "=8"}),
                      "two changes");

    // The designer's editor saves the file: the troll hits harder.
    save_roster(replaced(demo_roster(), "endurance = 18", "endurance = 22"));
    EXPECT_TRUE(browser_->wait_until(
        "[...document.querySelectorAll('[data-path]')].find((e) => e.dataset.path === "
        "'character.troll.endurance').value === '22'"));
    expect_heroes_win(command_line_heroes_win({"character.aldric.level=6", club + "=8"}),
                      "the file edited under two changes");

    // The club renamed: its change no longer applies, and the page says so.
    std::string renamed = demo_roster();
    while (renamed.find("troll club") != std::string::npos)
        renamed = replaced(renamed, "troll club", "troll maul");
    save_roster(renamed);
    EXPECT_TRUE(notes_say("No longer in the roster, so set aside: " + club + "=8")) << page_text();
    EXPECT_EQ(address_sets(), std::vector<std::string>{"character.aldric.level=6"});
    expect_heroes_win(command_line_heroes_win({"character.aldric.level=6"}), "the club renamed");
    // Its name back: the change set aside is taken up again.
    save_roster(demo_roster());
    expect_heroes_win(command_line_heroes_win({"character.aldric.level=6", club + "=8"}),
                      "the club's name back");
    EXPECT_EQ(address_sets(), (std::vector<std::string>{"character.aldric.level=6", club + "=8"}));
    EXPECT_EQ(input_value(club), "8");

    // A broken file: its error as the command line words it, the odds kept
    // and marked out of date.
    const std::string shown = heroes_win();
    save_roster(replaced(demo_roster(), "level = 8", "level = [8"));
    const finished_program refused =
        run_program(program, {BALANCE_FILE, "roster.toml", "--json"}, folder_, "");
    ASSERT_NE(refused.exit_code, 0);
    const std::string prefix = "tarnvale-balance: ";
    ASSERT_EQ(refused.error.rfind(prefix, 0), 0u) << refused.error;
    const std::string error =
        refused.error.substr(prefix.size(), refused.error.find('\n') - prefix.size());
    EXPECT_EQ(error.rfind("roster.toml:", 0), 0u) << error;
    EXPECT_TRUE(notes_say(error)) << page_text();
    EXPECT_TRUE(browser_->wait_until("document.body.classList.contains('stale')"));
    EXPECT_EQ(heroes_win(), shown);
    // Opened again while the file is broken: the same.
    browser_->evaluate("window.leftBehind = true");
    browser_->call("Page.reload");
    drawn();
    EXPECT_TRUE(notes_say(error)) << page_text();
    EXPECT_EQ(heroes_win(), shown);
    EXPECT_EQ(browser_->evaluate("document.body.classList.contains('stale')"), json(true));
    // Mended: the page is up to date again.
    save_roster(demo_roster());
    expect_heroes_win(command_line_heroes_win({"character.aldric.level=6", club + "=8"}),
                      "the file mended");
}

// A server that does not answer for a while: said, the odds marked out of
// date, and up to date again once it answers.
TEST_F(live_page, SaysWhenTheServerDoesNotAnswerAndRecovers) {
    open();
    browser_->call("Fetch.enable",
                   {{"patterns", json::array({json{{"urlPattern", "*/api/roster*"}}})}});
    bool failed = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!failed && std::chrono::steady_clock::now() < until) {
        browser_->evaluate("new Promise((done) => setTimeout(done, 20))");
        for (const json& paused : browser_->take_events("Fetch.requestPaused")) {
            // A request the page has given up already is no longer paused:
            // it failed for the page all the same.
            try {
                browser_->call("Fetch.failRequest", {{"requestId", paused["params"]["requestId"]},
                                                     {"errorReason", "ConnectionRefused"}});
            } catch (const std::runtime_error&) {
            }
            failed = true;
        }
    }
    ASSERT_TRUE(failed);
    EXPECT_TRUE(notes_say("The server does not answer")) << page_text();
    EXPECT_TRUE(browser_->wait_until("document.body.classList.contains('stale')"));
    browser_->call("Fetch.disable");
    // A look paused as the interception ended may be left unanswered: the
    // page gives it up after 30 s and looks again.
    EXPECT_TRUE(browser_->wait_until(
        "!document.getElementById('notes').innerText.includes('The server does not answer') && "
        "!document.body.classList.contains('stale')",
        std::chrono::seconds(60)))
        << page_text();
    expect_heroes_win(command_line_heroes_win({}), "the server answering again");
}

// The page's words keep clear of each other: the report's drawings by the
// layout tests' measure, and the roster's inputs, their names, the buttons
// and the notes by their boxes.
const char* const controls_script = R"js(
(() => {
  const slack = 0.5;
  const faults = [];
  // The part of an element's box its scrolling boxes show.
  const shown = (e) => {
    const r = e.getBoundingClientRect();
    let box = { left: r.left, right: r.right, top: r.top, bottom: r.bottom };
    for (let a = e.parentElement; a; a = a.parentElement) {
      if (getComputedStyle(a).overflow === 'visible') continue;
      const c = a.getBoundingClientRect();
      box = { left: Math.max(box.left, c.left), right: Math.min(box.right, c.right),
              top: Math.max(box.top, c.top), bottom: Math.min(box.bottom, c.bottom) };
    }
    return box;
  };
  const words = [...document.querySelectorAll(
      'legend, label span, input, select, button, #changes li, #fight-odds p, h1, h2')]
    .map((e) => ({ e, box: shown(e) }))
    .filter((b) => b.box.right - b.box.left > 0 && b.box.bottom - b.box.top > 0);
  const overlap = (a, b) =>
    Math.min(a.right, b.right) - Math.max(a.left, b.left) > slack &&
    Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > slack;
  const name = (e) => e.tagName.toLowerCase() + ' ' +
    JSON.stringify((e.dataset.path || e.textContent || e.value || '').trim().slice(0, 50));
  words.forEach((w, i) => {
    for (const o of words.slice(i + 1))
      if (!w.e.contains(o.e) && !o.e.contains(w.e) && overlap(w.box, o.box))
        faults.push(name(w.e) + ' overlaps ' + name(o.e));
    const entry = w.e.closest('fieldset');
    if (entry && w.e !== entry) {
      const b = entry.getBoundingClientRect();
      if (w.box.left < b.left - slack || w.box.right > b.right + slack)
        faults.push(name(w.e) + ' leaves its entry');
    }
  });
  const page = document.documentElement;
  if (page.scrollWidth > page.clientWidth + slack) {
    const widest = [...document.body.querySelectorAll('*')].reduce((a, e) =>
      e.getBoundingClientRect().right > a.getBoundingClientRect().right ? e : a);
    faults.push('the page is wider than its window, ' + page.scrollWidth + ' pixels for ' +
                page.clientWidth + ', at ' + name(widest));
  }
  return { count: words.length, faults };
})()
)js";

TEST_F(live_page, ItsWordsKeepClearOfEachOther) {
    open();
    type(club, "9");
    type("fight.\"demo battle\".order", "speed");
    ASSERT_TRUE(
        browser_->wait_until("document.querySelectorAll('#changes li').length === 2 && "
                             "!document.body.classList.contains('stale')"));
    const page_layout drawings =
        layout_of_findings(browser_->evaluate(layout_measuring_script()).get<std::string>());
    EXPECT_GT(drawings.drawings, 0);
    EXPECT_GT(drawings.texts, 0);
    for (const std::string& f : drawings.faults) ADD_FAILURE() << f;
    const json controls = browser_->evaluate(controls_script);
    EXPECT_GT(controls["count"].get<int>(), 40);
    for (const json& f : controls["faults"]) ADD_FAILURE() << f.get<std::string>();
}

}  // namespace
}  // namespace tarnvale_test
