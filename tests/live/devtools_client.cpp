/*
 * Starts Chromium as a child process, learns its port from a file in the profile, and exchanges
 * JSON with it over one blocking websocket. The constructor sets everything up; a failure to
 * start, connect or open the page leaves its reason in error_ and connection_ null. Commands pass
 * through call(), which numbers each one and reads until the reply with that number, storing
 * events met on the way in events_. Evaluating and waiting are built on call(), so events arrive
 * only while a command is being answered. Nothing locks, so one object belongs to one thread at a
 * time.
 */
#include "devtools_client.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "layout/browser_layout.h"

namespace tarnvale_test {

namespace fs = std::filesystem;
namespace asio = boost::asio;
namespace beast = boost::beast;
using json = nlohmann::json;

struct headless_browser::connection {
    asio::io_context io;
    // Built from io, so it must be declared after it; it is then also destroyed first.
    beast::websocket::stream<asio::ip::tcp::socket> socket{io};
};

namespace {

// The port and path Chromium writes into its profile once it listens.
bool read_active_port(const fs::path& file, std::string* port, std::string* path) {
    std::ifstream in(file);
    // Both lines must be there: a file caught with only its port, say 41873, fails the second
    // getline and the caller polls again.
    return std::getline(in, *port) && std::getline(in, *path) && !port->empty() && !path->empty();
}

}  // namespace

headless_browser::headless_browser(const std::string& folder) {
    const std::string chromium = chromium_program();
    if (chromium.empty()) {
        error_ = "no chromium on the PATH (set TARNVALE_CHROMIUM to use another)";
        return;
    }
    const fs::path profile = fs::absolute(fs::path(folder) / "chromium-profile");
    // A DevToolsActivePort left by an earlier run would otherwise be taken for this browser's.
    fs::remove_all(profile);
    fs::create_directories(profile);
    std::vector<std::string> words = {
        chromium, "--headless", "--disable-gpu", "--no-first-run", "--no-default-browser-check",
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
        // The page's timers run as in a window in front.
        "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
        "--disable-backgrounding-occluded-windows", "--remote-debugging-port=0",
        "--user-data-dir=" + profile.string(), "--window-size=1400,1000"};
    // Chromium's sandbox refuses to run as root.
    if (geteuid() == 0) words.push_back("--no-sandbox");
    words.push_back("about:blank");
    // These pointers lead into the strings of words, so words must not change from here to execv.
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const std::string log = (fs::path(folder) / "chromium.log").string();
    pid_ = fork();
    if (pid_ == 0) {
        // A group of its own: the browser's processes end with it.
        setpgid(0, 0);
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
            close(out);
        }
        execv(chromium.c_str(), argv.data());
        // Not exit(): that would run the parent's exit handlers and flush its copied output
        // buffers in the child. The parent meets a failed execv as an early end in the polling
        // loop.
        _exit(127);
    }
    if (pid_ < 0) {
        error_ = "cannot start " + chromium;
        return;
    }
    // Its port, once it listens: a generous bound, never a timing.
    std::string port, path;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!read_active_port(profile / "DevToolsActivePort", &port, &path)) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // waitpid has reaped the child, so its number may be reused; -1 keeps the destructor
            // from waiting for it or killing its group.
            pid_ = -1;
            error_ = chromium + " ended before it listened; see " + log;
            return;
        }
        if (std::chrono::steady_clock::now() > until) {
            error_ = chromium + " wrote no DevToolsActivePort within a minute; see " + log;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    auto c = std::make_unique<connection>();
    try {
        asio::ip::tcp::resolver resolver(c->io);
        asio::connect(c->socket.next_layer(), resolver.resolve("127.0.0.1", port));
        // No read waits for ever: a browser that stops answering fails the test.
        timeval limit{60, 0};
        setsockopt(c->socket.next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit,
                   sizeof limit);
        // 64 << 20 is 67,108,864 bytes; a longer message makes the read in call() fail.
        c->socket.read_message_max(64 << 20);
        c->socket.handshake("127.0.0.1:" + port, path);
    } catch (const std::exception& e) {
        error_ = std::string("cannot reach the browser's DevTools: ") + e.what();
        return;
    }
    // Moved in before the page is opened, because call() refuses to work without connection_.
    connection_ = std::move(c);
    try {
        const json target = call("Target.createTarget", {{"url", "about:blank"}});
        // With flatten, the page's messages share this websocket and are told apart by sessionId.
        // session_ is still empty during these two calls, so they address the browser itself.
        const json attached =
            call("Target.attachToTarget", {{"targetId", target.at("targetId")}, {"flatten", true}});
        session_ = attached.at("sessionId").get<std::string>();
    } catch (const std::exception& e) {
        error_ = std::string("cannot open a page: ") + e.what();
        connection_.reset();
    }
}

headless_browser::~headless_browser() {
    if (connection_) {
        try {
            session_.clear();
            const int id = ++next_id_;
            // Written directly rather than through call(), which would wait for a reply. A failed
            // write is swallowed, since no exception may leave a destructor; the wait below copes
            // with a browser that stays.
            connection_->socket.write(
                asio::buffer(json{{"id", id}, {"method", "Browser.close"}}.dump()));
        } catch (const std::exception&) {
        }
        connection_.reset();
    }
    if (pid_ > 0) {
        // Closed by its protocol; ended by its id when it does not go.
        int status = 0;
        // 200 tries 50 ms apart give the browser about 10 seconds to go by itself.
        for (int i = 0; i < 200; ++i) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // The negative number signals the whole group the child made with setpgid, helper
        // processes included.
        kill(-pid_, SIGKILL);
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

json headless_browser::call(const std::string& method, const json& params) {
    if (!connection_) throw std::runtime_error("no browser: " + error_);
    const int id = ++next_id_;
    // Params left out arrive as null and are sent as an empty object.
    json message{
        {"id", id}, {"method", method}, {"params", params.is_null() ? json::object() : params}};
    if (!session_.empty()) message["sessionId"] = session_;
    connection_->socket.write(asio::buffer(message.dump()));
    // After sending id 7, an event without an id is kept and the loop reads on; the message with
    // id 7 ends it, by return or by throw. A reply bearing another id is dropped.
    for (;;) {
        // A new buffer for each message, because read() appends to what is already there.
        beast::flat_buffer buffer;
        beast::error_code failed;
        connection_->socket.read(buffer, failed);
        if (failed)
            throw std::runtime_error("the browser gave no answer to " + method + ": " +
                                     failed.message());
        json answer = json::parse(beast::buffers_to_string(buffer.data()), nullptr, false);
        if (answer.is_discarded()) continue;
        if (answer.contains("id") && answer["id"] == id) {
            if (answer.contains("error"))
                throw std::runtime_error(method + ": " + answer["error"].dump());
            return answer.value("result", json::object());
        }
        if (answer.contains("method")) events_.push_back(std::move(answer));
    }
}

json headless_browser::evaluate(const std::string& expression) {
    const json result =
        call("Runtime.evaluate",
             {{"expression", expression}, {"awaitPromise", true}, {"returnByValue", true}});
    if (result.contains("exceptionDetails"))
        throw std::runtime_error("the page's script threw: " +
                                 result["exceptionDetails"].dump().substr(0, 2000));
    // An expression that yields undefined has no value in the reply, so it comes back as null.
    return result.at("result").value("value", json());
}

bool headless_browser::wait_until(const std::string& expression, std::chrono::milliseconds within) {
    const auto until = std::chrono::steady_clock::now() + within;
    for (;;) {
        // While the page navigates its script has no context to run in.
        try {
            // Boolean() lets any truthy result count, such as an element or a non-empty string. A
            // promise is truthy too, so it counts at once without being awaited. The test runs at
            // least once, even when within is zero.
            if (evaluate("Boolean(" + expression + ")") == json(true)) return true;
        } catch (const std::runtime_error&) {
            // Without a connection no later try can succeed, so the error goes to the caller
            // instead of being retried.
            if (!connection_) throw;
        }
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
}

// Reads nothing from the socket: a caller waiting for an event must make calls in between to bring
// it in. Events taken and those kept both stay in order of arrival.
std::vector<json> headless_browser::take_events(const std::string& method) {
    std::vector<json> taken, kept;
    for (json& e : events_) (e["method"] == method ? taken : kept).push_back(std::move(e));
    events_ = std::move(kept);
    return taken;
}

}  // namespace tarnvale_test
