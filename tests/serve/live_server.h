// The built `tarnvale-balance serve`, started as a designer starts it, and
// an HTTP client that talks to it over the loopback address (Boost.Beast),
// for the server's tests and its benchmark.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnvale_test {

struct http_reply {
    int status = 0;  // 0: no answer (the connection closed or failed)
    std::string content_type, body;
};

using http_headers = std::vector<std::pair<std::string, std::string>>;

// tarnvale-balance serve WORDS..., run in folder: its address read from the
// first line it prints. Ended when destroyed, if it has not ended.
class served_roster {
  public:
    served_roster(const std::string& program, const std::vector<std::string>& words,
                  const std::string& folder);
    ~served_roster();
    served_roster(const served_roster&) = delete;
    served_roster& operator=(const served_roster&) = delete;

    const std::string& first_line() const { return first_line_; }
    std::uint16_t port() const { return port_; }
    const std::string& token() const { return token_; }
#if !defined(_WIN32)
    // SIGINT, as Ctrl-C sends it: the exit status, once it has ended.
    int interrupt();
#endif

  private:
    struct process;
    std::unique_ptr<process> process_;
    std::string first_line_, token_;
    std::uint16_t port_ = 0;
};

// One connection to 127.0.0.1:port, kept alive from request to request (and
// opened again when the server closed it).
class http_client {
  public:
    explicit http_client(std::uint16_t port);
    ~http_client();
    http_client(const http_client&) = delete;
    http_client& operator=(const http_client&) = delete;

    // The Host header is 127.0.0.1:port unless headers give one.
    http_reply get(const std::string& target, const http_headers& headers = {});
    http_reply post(const std::string& target, const std::string& body,
                    const http_headers& headers = {});
    // These bytes sent as they are on a new connection, and the answer read.
    http_reply raw(const std::string& bytes);

    struct connection;  // the socket, opened when first asked for

  private:
    std::unique_ptr<connection> connection_;
    std::uint16_t port_;
};

// A query's value percent-encoded: every byte but letters, digits and
// "-._~".
std::string query_escaped(std::string_view text);

}  // namespace tarnvale_test
