// The one reader of the stand-in's files, which its start-up script, the
// declarations and the panel records all pass through: never a byte more
// than the limit plus one, whatever stands at the path.
#include "standin/file_text.h"

#if !defined(_WIN32)
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace tarnvale_test {
namespace {

namespace fs = std::filesystem;

#if !defined(_WIN32)
// A socket bound at path, kept open while it stands there.
int bound_socket(const std::string& path) {
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    EXPECT_EQ(bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    return s;
}
#endif

TEST(file_reads, ReadAFileWholeUpToTheLimitAndSayWhatStoodThereInstead) {
    fs::create_directories("file_reads/folder");
    std::ofstream("file_reads/four.txt", std::ios::binary) << "a\r\nb";
    std::ofstream("file_reads/empty.txt", std::ios::binary);
#if !defined(_WIN32)
    const int socket = bound_socket("file_reads/socket");
#endif
    const struct {
        const char* what;
        const char* path;
        std::size_t most;
        const char* text;   // null: not read
        const char* found;  // when not read
    } cases[] = {
        {"a file at the limit, read to its byte", "file_reads/four.txt", 4, "a\r\nb", ""},
        {"an empty file", "file_reads/empty.txt", 4, "", ""},
        {"a file a byte beyond the limit", "file_reads/four.txt", 3, nullptr, "4 bytes"},
        {"nothing there", "file_reads/none.txt", 4, nullptr, "no such file"},
        {"a folder", "file_reads/folder", 4, nullptr, "a folder"},
#if !defined(_WIN32)
        {"a device", "/dev/zero", 4, nullptr, "a device, not a regular file"},
        {"a socket", "file_reads/socket", 4, nullptr, "a socket, not a regular file"},
        // A regular file whose size says 0 and that gives more: as a file that
        // grows while it is read.
        {"a regular file that gives more than its size", "/proc/self/maps", 16, nullptr,
         "more than 16 bytes (it grew while it was read)"},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const standin::file_read r = standin::read_file(c.path, c.most);
        EXPECT_EQ(r.read, c.text != nullptr);
        EXPECT_EQ(r.text, c.text ? c.text : "");
        EXPECT_EQ(r.found, c.found);
        EXPECT_EQ(r.missing, std::string(c.found) == "no such file");
    }
    EXPECT_EQ(standin::read_error("x.wdl", "a script", 4, "a folder"),
              "x.wdl: expected a script of at most 4 bytes, found a folder");
#if !defined(_WIN32)
    close(socket);
#endif
    fs::remove_all("file_reads");
}

TEST(file_lines, EndAtLfAtCrLfAndAtALoneCrCountingEach) {
    standin::line_reader lines("one\r\ntwo\nthree\r\rfive\r\n\nseven");
    std::vector<std::string> read;
    for (std::string_view line; lines.next(&line);)
        read.push_back(std::to_string(lines.number()) + ":" + std::string(line));
    EXPECT_EQ(read, (std::vector<std::string>{"1:one", "2:two", "3:three", "4:", "5:five",
                                              "6:", "7:seven"}));
    EXPECT_EQ(lines.lone_cr_ends(), 2);
    EXPECT_EQ(lines.first_lone_cr_line(), 3);
}

}  // namespace
}  // namespace tarnvale_test
