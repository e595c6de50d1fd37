// Every start-up script that once made the stand-in abort, hang, run out of
// memory, print what it should not or hide lines an editor shows, with the
// errors (and warnings) it must give now.
// Nothing of a refused one runs; the sanitizer build runs the table too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standin_run.h"

namespace tarnvale_test {
namespace {

using lines = std::vector<std::string>;

// One row of the table below, filled by position, so the order of the fields matters. The last two
// have defaults: a refused script without warnings stops after its errors, while a script that
// prints must spell out an empty warnings list to reach the count, as the 64-letter name does with
// {}, {}, 1.
struct hostile_script {
    const char* what;  // what it once did
    // A std::string rather than a char pointer because a script may hold a NUL; such a row must
    // pass its length, or the text would end at that byte.
    std::string text;
    lines errors;             // every error, in order; none for a script that runs to its end
    lines warnings = {};      // reported before the errors; a warning refuses nothing
    std::size_t printed = 0;  // the lines printed by a script that runs
};

// Lines from a generator: "v0 = 0\nv1 = 1\n..."
std::string numbered(int from, int to, const std::string& before, const std::string& after) {
    std::string text;
    // The range is half-open: 0 to 2000 gives 2,000 lines, the last numbered 1999. The number goes
    // in twice, so with " # " as the middle part the second copy lands in a comment: "x = w0 # 0".
    for (int n = from; n < to; ++n)
        text += before + std::to_string(n) + after + std::to_string(n) + "\n";
    return text;
}

lines misspelt_uses() {
    lines errors;
    for (int k = 0; k < 20; ++k)
        errors.push_back("hostile.wdl:" + std::to_string(2001 + k) +
                         ": expected a name given a value on a line above, found \"w" +
                         std::to_string(k) + "\" (did you mean v" + std::to_string(k) + "?)");
    // 2,000 bad uses less the 20 listed. This total and the 2001 above must change together with
    // the sizes given to numbered() in the table.
    errors.push_back("hostile.wdl: and 1980 more errors after these 20");
    return errors;
}

lines statements_expected(int count) {
    lines errors;
    for (int line = 1; line <= 20; ++line)
        errors.push_back("hostile.wdl:" + std::to_string(line) +
                         ": expected a statement (string, entity, call, NAME = ..., function, "
                         "end, if, else, while, every_frame, time_step, wait, print or stop), "
                         "found \"prnt\" (did you mean print?)");
    errors.push_back("hostile.wdl: and " + std::to_string(count - 20) +
                     " more errors after these 20");
    return errors;
}

std::string many_functions(int count) {
    std::string text;
    // Each name differs, f0, f1 and so on, and each function takes two lines, so 40,000 of them
    // make 80,000 lines.
    for (int n = 0; n < count; ++n) text += "function f" + std::to_string(n) + "\nend\n";
    return text;
}

// Adds no line end of its own: the line passed in must carry its "\n", or the copies run together
// into one line.
std::string repeated(const std::string& line, int count) {
    std::string text;
    for (int n = 0; n < count; ++n) text += line;
    return text;
}

TEST(hostile_scripts, AreRefusedWithTheirErrorsOrRunAtOnce) {
    const std::string a64(64, 'a');
    // Left open after the 64th letter on purpose: each row adds the closing dots, the quote and
    // the full length in bytes, so a long name is expected cut to 64 letters but reported at its
    // real size.
    const std::string name_limit = "expected a name of at most 64 characters, found \"" + a64;
    const hostile_script cases[] = {
        {"a 40,000-letter name, then a misspelling of it: the suggestion search asked for "
         "40,000 x 40,000 numbers and aborted",
         std::string(40000, 'a') + " = 1\nx = " + std::string(39999, 'a') + "b\n",
         {"hostile.wdl:1: " + name_limit + "...\" (40000 bytes)",
          "hostile.wdl:2: " + name_limit + "...\" (40000 bytes)"}},
        {"2,000 names, then 2,000 misspelt uses: 21 s of suggestions for errors never shown",
         numbered(0, 2000, "v", " = ") + numbered(0, 2000, "x = w", " # "), misspelt_uses()},
        {"200,000 lines of a misspelt statement word: each paid for its suggestion",
         repeated("prnt 1\n", 200000), statements_expected(200000)},
        {"40,000 empty functions: over 30 s in the engine's search for each name",
         many_functions(40000),
         {}},
        {"a 10 MB script: 369 MB asked for at once",
         std::string(10 * 1024 * 1024, '#'),
         {"hostile.wdl: expected a script of at most 4194304 bytes, found 10485760 bytes"}},
        {"a terminal's escape in a function's name, passed raw to the terminal",
         "function \"\x1b[31mRED\"\nend\nfunction \x1b[31mRED\nend\n",
         {"hostile.wdl:1: expected the name of the function, found the string \"U+001B[31mRED\"",
          "hostile.wdl:3: expected a name, a number or a string, found \"U+001B[31mRED\""}},
        {"a NUL inside a string: accepted, and the string cut at it",
         std::string("string s = \"a\0b\"\nprint s\n", 25),
         {"hostile.wdl:1: expected a string without U+0000 (a NUL character), found "
          "\"aU+0000b\""}},
        {"a name one letter beyond the limit",
         a64 + "a = 1\n",
         {"hostile.wdl:1: " + name_limit + "...\" (65 bytes)"}},
        {"a name at the limit is a name",
         "string " + a64 + " = \"x\"\nprint " + a64 + "\n",
         {},
         {},
         1},
        // Lines that end in a lone CR, as an editor shows them: each a line.
        {"a lone CR after a comment: the comment swallowed the script, nothing ran, no word said",
         "# two lines\rprint 1\rprint 2\r",
         {},
         {"hostile.wdl:1: warning: the script has CR-only line ends: 3 lines end in a lone CR, "
          "this one first; each ends its line, as LF and CR LF do"},
         2},
        {"a bad statement behind a comment and a lone CR: hidden, the run reported clean",
         "# c\rcall nosuch 1",
         {"hostile.wdl:2: expected the name of one of brannock's exports, found nosuch"},
         {"hostile.wdl:1: warning: the script has a CR-only line end: this line ends in a lone "
          "CR; it ends the line, as LF and CR LF do"}},
        {"a lone CR among CR LF and LF line ends: each line counted, the lone CR warned of once",
         "print 1\r\nprint 2\nprint 3\r\r\nnosuch = 1 +\n",
         {"hostile.wdl:5: expected a number or a number's name after +; found end of line"},
         {"hostile.wdl:3: warning: the script has a CR-only line end: this line ends in a lone "
          "CR; it ends the line, as LF and CR LF do"}},
        {"a lone CR inside a string: it ends the line, and the string with it",
         "print \"a\rb\"\n",
         {"hostile.wdl:1: expected a closing \" for the string, found end of line",
          "hostile.wdl:2: expected a closing \" for the string, found end of line"},
         {"hostile.wdl:1: warning: the script has a CR-only line end: this line ends in a lone "
          "CR; it ends the line, as LF and CR LF do"}},
    };
    for (const hostile_script& c : cases) {
        SCOPED_TRACE(c.what);
        // The file name has to stay "hostile.wdl", as every expected message starts with it.
        const standin_run run = run_in_standin("hostile.wdl", c.text, 10);
        lines reported = c.warnings;
        reported.insert(reported.end(), c.errors.begin(), c.errors.end());
        // Compares the whole list, so a missing, extra or reordered message fails the row, not
        // just a wrong text.
        EXPECT_EQ(run.reported, reported);
        // Only errors decide which way a row goes. The script with three lone CRs has a warning
        // but no error, so it must still run and print its 2 lines.
        if (c.errors.empty()) {
            EXPECT_TRUE(run.loaded && run.ended) << "accepted and run to its end at once";
            EXPECT_EQ(run.printed, c.printed);
        } else {
            EXPECT_FALSE(run.loaded);
            EXPECT_EQ(run.printed, 0u) << "nothing of a refused script runs";
        }
    }
}

}  // namespace
}  // namespace tarnvale_test
