// Arbitrary bytes shown safely, in both of common/shown_text.h's modes: the
// stand-in's errors (ASCII only) and names kept readable.
#include "common/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnvale_test {
namespace {

using tarnvale::beyond_ascii;
using tarnvale::shown_text;

// Runs each row through both modes. The two expected columns differ only for well-formed printable
// characters beyond ASCII: the bytes C3 BC decode to U+00FC, spelled out in one mode and left as
// they are in the other. Controls, the direction override and the byte-order mark become U+ codes
// in both, and malformed UTF-8 is shown byte by byte as \xHH.
TEST(shown_text, ShowsControlsAndBrokenUtf8AlikeAndLettersBeyondAsciiAsAsked) {
    const struct {
        const char* what;
        // A std::string, so the NUL row can pass its length of 9; built from the bare literal it
        // would end after "w".
        std::string text;
        const char* as_code_points;
        const char* kept;
    } cases[] = {
        {"plain ASCII", "Slash #2: 87", "Slash #2: 87", "Slash #2: 87"},
        {"a NUL inside", std::string("w\0 hidden", 9), "wU+0000 hidden", "wU+0000 hidden"},
        {"a terminal's escape", "\x1b[2J", "U+001B[2J", "U+001B[2J"},
        {"tab, line feed, DEL", "a\tb\nc\x7f", "aU+0009bU+000AcU+007F", "aU+0009bU+000AcU+007F"},
        {"a letter beyond ASCII", "Gr\xc3\xbcngift", "GrU+00FCngift", "Gr\xc3\xbcngift"},
        {"a character beyond the basic plane", "\xf0\x9f\x97\xa1", "U+1F5E1", "\xf0\x9f\x97\xa1"},
        {"a C1 control", "\xc2\x9b", "U+009B", "U+009B"},
        {"a direction override", "\xe2\x80\xae", "U+202E", "U+202E"},
        {"a byte-order mark", "\xef\xbb\xbfx", "U+FEFFx", "U+FEFFx"},
        {"a Windows-1252 quote", "\x93hi\x94", "\\x93hi\\x94", "\\x93hi\\x94"},
        {"an overlong NUL", "\xc0\x80", "\\xC0\\x80", "\\xC0\\x80"},
        {"a surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80", "\\xED\\xA0\\x80"},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80", "\\xF4\\x90\\x80\\x80"},
        {"a sequence cut short", "\xe2\x80", "\\xE2\\x80", "\\xE2\\x80"},
        {"a lone continuation byte", "a\x80z", "a\\x80z", "a\\x80z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shown_text(c.text, beyond_ascii::as_code_points), c.as_code_points) << c.what;
        EXPECT_EQ(shown_text(c.text, beyond_ascii::kept), c.kept) << c.what;
    }
}

TEST(shown_text, EveryByteComesOutPrintableAndShowingItAgainChangesNothing) {
    for (int byte = 0; byte < 256; ++byte) {
        // E2 opens a three-byte sequence, so the second input is always malformed, whatever byte
        // follows.
        for (const std::string& text : {std::string(1, static_cast<char>(byte)),
                                        "\xe2" + std::string(1, static_cast<char>(byte))}) {
            for (beyond_ascii mode : {beyond_ascii::as_code_points, beyond_ascii::kept}) {
                const std::string once = shown_text(text, mode);
                // The output's own backslashes and U+ codes must pass through unchanged; doubling
                // a backslash, for instance, would fail here.
                EXPECT_EQ(shown_text(once, mode), once) << byte;
                if (mode != beyond_ascii::as_code_points) continue;
                // Bytes from 0x80 up fail whether char is signed (negative) or unsigned (above
                // 0x7e).
                for (char c : once) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << byte;
            }
        }
    }
}

}  // namespace
}  // namespace tarnvale_test
