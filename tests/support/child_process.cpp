#include "support/child_process.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/scratch_folder.h"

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
    return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

std::string command_word(const std::string& word) {
#if defined(_WIN32)
    if (!word.empty() && word.find_first_of(" \t\"") == std::string::npos) return word;
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : word) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    return quoted.append(2 * backslashes, '\\') + "\"";
#else
    return word;
#endif
}

#if defined(_WIN32)

namespace {

// The tests' UTF-8 in UTF-16. A surrogate's three bytes, which no UTF-8
// text holds, stand for that surrogate alone, as a Windows name or command
// line may hold it.
std::wstring wide(const std::string& text) {
    std::wstring converted;
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length && at + k < text.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
        at += length;
        if (code < 0x10000) {
            converted += static_cast<wchar_t>(code);
        } else {
            converted += static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10));
            converted += static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        }
    }
    return converted;
}

}  // namespace

std::filesystem::path native_path(const std::string& name) {
    return wide(name);
}

#else

std::filesystem::path native_path(const std::string& name) {
    return name;
}

#endif

std::string read_file(const std::string& path) {
    std::ifstream in(native_path(path), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::string& path, const std::string& text) {
    std::ofstream(native_path(path), std::ios::binary) << text;
}

namespace {

// Where a run's standard output and error are caught: files of the test
// program's scratch folder, apart from the folder the program runs in (a
// test may look at everything that folder holds), removed once read.
struct caught_output {
    std::string output, error;

    caught_output() {
        static std::atomic<int> runs{0};
        const std::filesystem::path folder = scratch_folder() / "caught_output";
        std::filesystem::create_directories(folder);
        const std::string run = std::to_string(++runs);
        output = (folder / (run + "_stdout.txt")).string();
        error = (folder / (run + "_stderr.txt")).string();
    }
    ~caught_output() {
        std::error_code ignored;
        std::filesystem::remove(native_path(output), ignored);
        std::filesystem::remove(native_path(error), ignored);
    }
};

}  // namespace

#if defined(_WIN32)

namespace {

HANDLE inheritable_file(const std::string& path) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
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
    const caught_output caught;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = inheritable_file(caught.output);
    startup.hStdError = inheritable_file(caught.error);

    std::string line;
    for (const std::string& word : command_line) line += (line.empty() ? "" : " ") + word;
    std::wstring writable = wide(line);

    SetEnvironmentVariableW(L"STANDIN_TRACE",
                            engine_trace.empty() ? nullptr : wide(engine_trace).c_str());
    PROCESS_INFORMATION process{};
    const bool started = CreateProcessW(wide(program).c_str(), writable.data(), nullptr, nullptr,
                                        TRUE, 0, nullptr, wide(folder).c_str(), &startup, &process);
    SetEnvironmentVariableW(L"STANDIN_TRACE", nullptr);
    CloseHandle(startup.hStdOutput);
    CloseHandle(startup.hStdError);
    if (!started) return result;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    result.exit_code = static_cast<int>(code);
    result.output = text_lines(caught.output);
    result.error = text_lines(caught.error);
    return result;
}

#else

namespace {

// output: the descriptor the child's standard output is to be, or -1 to
// catch it in a file.
finished_program run_with_output(const std::string& program,
                                 const std::vector<std::string>& command_line,
                                 const std::string& folder, const std::string& engine_trace,
                                 int output) {
    finished_program result;
    const caught_output caught;
    const std::string& out_path = caught.output;
    const std::string& err_path = caught.error;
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
        const int out =
            output >= 0 ? output : open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
            chdir(folder.c_str()) != 0)
            _exit(127);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    unsetenv("STANDIN_TRACE");
    if (output >= 0) close(output);
    if (child < 0) return result;
    int status = 0;
    waitpid(child, &status, 0);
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
    close(ends[0]);
    return run_with_output(program, command_line, folder, "", ends[1]);
}

#endif

}  // namespace tarnvale_test
