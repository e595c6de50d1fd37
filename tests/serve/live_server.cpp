#include "serve/live_server.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <optional>
#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tarnvale_test {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

#if defined(_WIN32)

namespace {

std::wstring wide(const std::string& text) {
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), w.data(), size);
    return w;
}

// A word as the Windows runtime reads it back out of one command line.
std::string quoted(const std::string& word) {
    if (!word.empty() && word.find_first_of(" \t\"") == std::string::npos) return word;
    std::string q = "\"";
    std::size_t backslashes = 0;
    for (char c : word) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        q.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        q += c;
    }
    return q.append(2 * backslashes, '\\') + "\"";
}

}  // namespace

struct served_roster::process {
    PROCESS_INFORMATION info{};
    HANDLE output = nullptr;  // the reading end of its standard output

    process(const std::string& program, const std::vector<std::string>& words,
            const std::string& folder) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE writing = nullptr;
        if (!CreatePipe(&output, &writing, &inherit, 0))
            throw std::runtime_error("no pipe for the server's output");
        SetHandleInformation(output, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = writing;
        startup.hStdError = writing;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        std::string line = quoted(program) + " serve";
        for (const std::string& w : words) line += " " + quoted(w);
        std::wstring writable = wide(line);
        const bool started =
            CreateProcessW(wide(program).c_str(), writable.data(), nullptr, nullptr, TRUE, 0,
                           nullptr, wide(folder).c_str(), &startup, &info);
        CloseHandle(writing);
        if (!started) throw std::runtime_error("cannot start " + program);
    }
    std::string line() {
        std::string text;
        char c;
        DWORD read = 0;
        while (ReadFile(output, &c, 1, &read, nullptr) && read == 1 && c != '\n') text += c;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        return text;
    }
    ~process() {
        TerminateProcess(info.hProcess, 0);
        WaitForSingleObject(info.hProcess, INFINITE);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
        CloseHandle(output);
    }
};

#else

struct served_roster::process {
    pid_t pid = -1;
    int output = -1;
    bool ended = false;

    process(const std::string& program, const std::vector<std::string>& words,
            const std::string& folder) {
        int ends[2];
        if (pipe(ends) != 0) throw std::runtime_error("no pipe for the server's output");
        std::vector<std::string> all = {program, "serve"};
        all.insert(all.end(), words.begin(), words.end());
        std::vector<char*> argv;
        for (std::string& w : all) argv.push_back(w.data());
        argv.push_back(nullptr);
        pid = fork();
        if (pid == 0) {
            dup2(ends[1], 1);
            dup2(ends[1], 2);
            close(ends[0]);
            close(ends[1]);
            if (chdir(folder.c_str()) != 0) _exit(127);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(ends[1]);
        output = ends[0];
        if (pid < 0) throw std::runtime_error("cannot start " + program);
    }
    std::string line() {
        std::string text;
        char c;
        while (read(output, &c, 1) == 1 && c != '\n') text += c;
        return text;
    }
    int wait_for_end() {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        ended = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    ~process() {
        if (!ended) {
            kill(pid, SIGTERM);
            wait_for_end();
        }
        close(output);
    }
};

int served_roster::interrupt() {
    kill(process_->pid, SIGINT);
    return process_->wait_for_end();
}

#endif

served_roster::served_roster(const std::string& program, const std::vector<std::string>& words,
                             const std::string& folder)
    : process_(std::make_unique<process>(program, words, folder)) {
    first_line_ = process_->line();
    // "serving ROSTER at http://127.0.0.1:PORT/?token=TOKEN"
    const std::string at = "http://127.0.0.1:";
    const std::size_t from = first_line_.find(at);
    const std::size_t token = first_line_.find("/?token=");
    if (from == std::string::npos || token == std::string::npos) return;
    port_ = static_cast<std::uint16_t>(
        std::stoi(first_line_.substr(from + at.size(), token - from - at.size())));
    token_ = first_line_.substr(token + 8);
}

served_roster::~served_roster() = default;

struct http_client::connection {
    asio::io_context io;
    std::optional<tcp::socket> socket;
    boost::beast::flat_buffer buffer;

    void open(std::uint16_t port) {
        socket.emplace(io);
        socket->connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
        buffer.clear();
    }
    void drop() {
        boost::system::error_code ignored;
        if (socket) socket->close(ignored);
        socket.reset();
    }
    http_reply read() {
        http::response_parser<http::string_body> parser;
        parser.body_limit(std::uint64_t{1} << 30);
        boost::system::error_code e;
        http::read(*socket, buffer, parser, e);
        if (e) {
            drop();
            return {};
        }
        const auto& r = parser.get();
        http_reply reply{static_cast<int>(r.result_int()),
                         std::string(r[http::field::content_type]), r.body()};
        if (!r.keep_alive()) drop();
        return reply;
    }
};

http_client::http_client(std::uint16_t port)
    : connection_(std::make_unique<connection>()), port_(port) {}

http_client::~http_client() = default;

namespace {

http_reply send(http_client::connection& c, std::uint16_t port,
                http::request<http::string_body>& request) {
    // A kept connection that the server closed meanwhile is opened again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!c.socket) c.open(port);
        boost::system::error_code e;
        http::write(*c.socket, request, e);
        if (!e) {
            http_reply reply = c.read();
            if (reply.status != 0 || attempt == 1) return reply;
        }
        c.drop();
    }
    return {};
}

http::request<http::string_body> request_of(http::verb verb, const std::string& target,
                                            std::uint16_t port, const http_headers& headers) {
    http::request<http::string_body> request(verb, target, 11);
    request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    for (const auto& [name, value] : headers) request.set(name, value);
    request.keep_alive(true);
    return request;
}

}  // namespace

http_reply http_client::get(const std::string& target, const http_headers& headers) {
    auto request = request_of(http::verb::get, target, port_, headers);
    return send(*connection_, port_, request);
}

http_reply http_client::post(const std::string& target, const std::string& body,
                             const http_headers& headers) {
    auto request = request_of(http::verb::post, target, port_, headers);
    request.set(http::field::content_type, "application/json");
    request.body() = body;
    request.prepare_payload();
    return send(*connection_, port_, request);
}

http_reply http_client::raw(const std::string& bytes) {
    connection c;
    c.open(port_);
    boost::system::error_code e;
    asio::write(*c.socket, asio::buffer(bytes), e);
    return c.read();
}

std::string query_escaped(std::string_view text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out += ch;
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

}  // namespace tarnvale_test
