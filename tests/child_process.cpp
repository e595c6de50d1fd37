/*
 * Runs another program to its end and hands back its exit code and what it wrote, with small
 * helpers for locating the running executable and reading or writing whole files. Both platforms
 * send the child's streams to stdout.txt and stderr.txt in the given folder, wait for it, then
 * read those files back. A second run in the same folder therefore replaces the first one's files.
 * The trace setting travels through this process's own environment, set just before the child
 * starts and removed afterwards, so concurrent runs would disturb each other.
 */
#include "child_process.h"

#include <fstream>
#include <sstream>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#endif

namespace tarnvale_test {

std::string program_folder() {
#if defined(_WIN32)
    char path[MAX_PATH];
    const DWORD size = GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::string p(path, size);
    const std::size_t slash = p.find_last_of("\\/");
#else
    char path[4096];
    const ssize_t size = readlink("/proc/self/exe", path, sizeof path);
    const std::string p(path, size > 0 ? static_cast<std::size_t>(size) : 0);
    const std::size_t slash = p.find_last_of('/');
#endif
    // The separator is kept so that a file name can be appended directly: /opt/t/run gives
    // /opt/t/. A failed lookup gives an empty string.
    return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

std::string command_word(const std::string& word) {
#if defined(_WIN32)
    // An empty word must still be quoted, or it would vanish from the joined command line.
    if (!word.empty() && word.find_first_of(" \t\"") == std::string::npos) return word;
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : word) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special only before a quote, so there they are doubled and one more
        // escapes the quote: one backslash and a quote become three backslashes and a quote.
        // Elsewhere they are copied as they are.
        quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    // Trailing backslashes are doubled so that the last one does not escape the closing quote.
    return quoted.append(2 * backslashes, '\\') + "\"";
#else
    return word;
#endif
}

// Binary mode keeps CR LF pairs intact for byte comparisons. A file that cannot be opened reads as
// an empty string.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

#if defined(_WIN32)

namespace {

HANDLE inheritable_file(const std::string& path) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A Windows program writes its text streams with \r\n line ends.
std::string text_lines(const std::string& path) {
    std::string text = read_file(path);
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.erase(at, 1);
    return text;
}

}  // namespace

finished_program run_program(const std::string& program,
                             const std::vector<std::string>& command_line,
                             const std::string& folder, const std::string& engine_trace) {
    finished_program result;
    const std::string out_path = folder + "\\stdout.txt", err_path = folder + "\\stderr.txt";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = inheritable_file(out_path);
    startup.hStdError = inheritable_file(err_path);

    std::string line;
    // Words are joined unquoted, so one holding spaces must already have passed through
    // command_word.
    for (const std::string& word : command_line) line += (line.empty() ? "" : " ") + word;
    std::vector<char> writable(line.begin(), line.end());
    writable.push_back('\0');

    SetEnvironmentVariableA("STANDIN_TRACE", engine_trace.empty() ? nullptr : engine_trace.c_str());
    PROCESS_INFORMATION process{};
    const bool started = CreateProcessA(program.c_str(), writable.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, folder.c_str(), &startup, &process);
    SetEnvironmentVariableA("STANDIN_TRACE", nullptr);
    CloseHandle(startup.hStdOutput);
    CloseHandle(startup.hStdError);
    if (!started) return result;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // A crash status above the int range turns negative: 0xC0000005 becomes -1073741819.
    result.exit_code = static_cast<int>(code);
    result.output = text_lines(out_path);
    result.error = text_lines(err_path);
    return result;
}

#else

namespace {

// output: the descriptor the child's standard output is to be, or -1 for
// the folder's stdout.txt.
finished_program run_with_output(const std::string& program,
                                 const std::vector<std::string>& command_line,
                                 const std::string& folder, const std::string& engine_trace,
                                 int output) {
    finished_program result;
    const std::string out_path = folder + "/stdout.txt", err_path = folder + "/stderr.txt";
    // Everything the child needs is prepared before fork: after it, only
    // calls that are safe in a forked process.
    std::vector<char*> argv;
    for (const std::string& word : command_line) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    if (engine_trace.empty())
        unsetenv("STANDIN_TRACE");
    else
        setenv("STANDIN_TRACE", engine_trace.c_str(), 1);

    const pid_t child = fork();
    if (child == 0) {
        // Both files are opened before chdir, so a relative folder still resolves from the
        // parent's directory.
        const int out =
            output >= 0 ? output : open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
            chdir(folder.c_str()) != 0)
            _exit(127);
        execv(program.c_str(), argv.data());
        // Leaves without running the exit handlers or flushing the stream buffers copied from the
        // parent.
        _exit(127);
    }
    unsetenv("STANDIN_TRACE");
    // This function owns the descriptor passed in and closes the parent's copy even when fork
    // failed.
    if (output >= 0) close(output);
    if (child < 0) return result;
    int status = 0;
    waitpid(child, &status, 0);
    // Death by a signal is reported as 128 plus its number, so SIGABRT (6) gives 134.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (output < 0) result.output = read_file(out_path);
    result.error = read_file(err_path);
    return result;
}

}  // namespace

finished_program run_program(const std::string& program,
                             const std::vector<std::string>& command_line,
                             const std::string& folder, const std::string& engine_trace) {
    return run_with_output(program, command_line, folder, engine_trace, -1);
}

finished_program run_into_closed_pipe(const std::string& program,
                                      const std::vector<std::string>& command_line,
                                      const std::string& folder) {
    int ends[2];
    if (pipe(ends) != 0) return {};
    // With the only read end closed before the fork, the child's writes to standard output meet a
    // broken pipe.
    close(ends[0]);
    return run_with_output(program, command_line, folder, "", ends[1]);
}

#endif

}  // namespace tarnvale_test
