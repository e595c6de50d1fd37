// The live page's HTTP (app/serve_command.h): one thread accepts the
// connections on the loopback address and reads and writes them, a few
// workers answer the requests. A connection's request that cannot be read
// (too large, not HTTP, too slow) is refused or the connection closed; no
// request stops the server or holds up another connection's.
//
// The only translation unit that includes Boost.Beast and Boost.Asio: they
// take long to compile.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tarnvale_balance {

struct http_request {
    std::string method;  // "GET", "POST", ...
    std::string target;  // as sent: "/api/run?set=..."
    std::string host;    // the Host header's value, "" when none
    std::string token;   // the X-Tarnvale-Token header's value, "" when none
    std::string body;
};

struct http_answer {
    int status = 200;
    std::string content_type;
    std::string body;
};

struct http_limits {
    // The request line and the headers: room for a query of 64 KiB, which
    // the answer refuses past that (413) with its own message.
    std::size_t header_bytes = 80 * 1024;
    std::size_t body_bytes = 64 * 1024;
    // Connections open at once; one more is closed as soon as it is taken.
    std::size_t connections = 64;
    // The workers that answer requests.
    unsigned workers = 4;
    // A request's bytes come within this, and a kept-alive connection's next
    // request within it too, or the connection is closed.
    std::chrono::milliseconds timeout{10000};
};

// The answer to a request, on a worker: it never throws (an exception
// becomes a 500).
using http_handler = std::function<http_answer(const http_request&)>;
// The answer to a request that could not be read: 413 for one past the
// limits, 400 for one that is not HTTP; the reason in words.
using http_refusal = std::function<http_answer(int status, const std::string& reason)>;

struct http_server_state;

class http_server {
  public:
    // Listens on 127.0.0.1:port (0: a free one); an exception when it cannot.
    http_server(std::uint16_t port, const http_limits& limits, http_handler answer,
                http_refusal refuse);
    ~http_server();
    http_server(const http_server&) = delete;
    http_server& operator=(const http_server&) = delete;

    std::uint16_t port() const;
    // Serves until SIGINT or SIGTERM (Ctrl-C; on Windows the console's
    // control handler gives SIGINT), or stop(); a request being worked out
    // is finished before it returns.
    void run();
    // From any thread.
    void stop();

  private:
    std::shared_ptr<http_server_state> state_;
};

}  // namespace tarnvale_balance
