/*
 * Serves HTTP on the loopback address, with one thread for the sockets and a pool for the answers.
 * accept makes a connection for a socket it takes; the connection reads a request, posts it to a
 * worker, gets the answer posted back to the socket thread, writes it, and then reads again or
 * closes. The pending handlers hold shared pointers to the connection and the server state, so
 * both outlive the operations that use them. run does the socket work until stop ends it.
 */
#include "app/http_server.h"

#include <array>
#include <atomic>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <csignal>
#include <exception>
#include <optional>
#include <utility>

namespace tarnvale_balance {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

struct http_server_state {
    http_server_state(const http_limits& l, http_handler a, http_refusal r)
        : limits(l), answer(std::move(a)), refuse(std::move(r)), workers(l.workers) {}

    http_limits limits;
    http_handler answer;
    http_refusal refuse;
    // Declared before acceptor and signals, which are built on it. Members are destroyed in
    // reverse order, so it also outlives the workers that post to it.
    asio::io_context io{1};
    tcp::acceptor acceptor{io};
    asio::signal_set signals{io, SIGINT, SIGTERM};
    asio::thread_pool workers;
    // Atomic because a worker may drop the last reference to a connection, whose destructor then
    // counts down on that thread.
    std::atomic<std::size_t> open{0};
    std::atomic<bool> stopping{false};
};

namespace {

using server_state = std::shared_ptr<http_server_state>;

// Runs on a worker, where an exception leaving the posted function would end the program; here it
// becomes a 500 made by refuse.
http_answer answered(const http_server_state& s, const http_request& request) {
    try {
        return s.answer(request);
    } catch (const std::exception& e) {
        return s.refuse(500, e.what());
    } catch (...) {
        return s.refuse(500, "the request could not be answered");
    }
}

// One connection: read a request, have a worker answer it, write the
// answer, and again while the client keeps it alive.
class connection : public std::enable_shared_from_this<connection> {
  public:
    connection(server_state s, tcp::socket socket) : s_(std::move(s)), stream_(std::move(socket)) {
        ++s_->open;
    }
    ~connection() { --s_->open; }

    // Each request gets a new parser, as a parser reads one message, while buffer_ stays, since it
    // may already hold the first bytes of the next request. shared_from_this needs a shared_ptr
    // that owns the connection, so the constructor cannot call this.
    void read() {
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(s_->limits.header_bytes));
        parser_->body_limit(s_->limits.body_bytes);
        stream_.expires_after(s_->limits.timeout);
        http::async_read(
            stream_, buffer_, *parser_,
            [self = shared_from_this()](error_code e, std::size_t) { self->on_read(e); });
    }

  private:
    void on_read(error_code e) {
        if (e == http::error::header_limit || e == http::error::body_limit ||
            e == http::error::buffer_overflow)
            return refuse(413, "the request is larger than the server takes");
        // Errors of the HTTP parser are answered with 400, except end_of_stream, where the client
        // closed between requests, and partial_message, where it closed within one; those go on to
        // close.
        if (e && e.category() == http::make_error_code(http::error::end_of_stream).category() &&
            e != http::error::end_of_stream && e != http::error::partial_message)
            return refuse(400, "the request is not HTTP the server reads");
        if (e) return close();  // closed, timed out or reset: nobody to answer
        const auto& message = parser_->get();
        http_request request;
        request.method = std::string(message.method_string());
        request.target = std::string(message.target());
        if (const auto host = message.find(http::field::host); host != message.end())
            request.host = std::string(host->value());
        if (const auto token = message.find("X-Tarnvale-Token"); token != message.end())
            request.token = std::string(token->value());
        request.body = message.body();
        const bool keep = message.keep_alive();
        // The request holds copies, so the worker does not touch the parser. The answer goes back
        // through the stream's executor because the stream and response_ are used on the socket
        // thread.
        asio::post(s_->workers, [self = shared_from_this(), request = std::move(request), keep] {
            http_answer a = answered(*self->s_, request);
            asio::post(self->stream_.get_executor(), [self, a = std::move(a), keep]() mutable {
                self->write(std::move(a), keep);
            });
        });
    }

    // The refusal of a request that was not read to its end: written, then
    // what the client still sends read and dropped (for a second at most)
    // before the connection is closed, so that the client reads the answer
    // rather than a reset.
    void refuse(int status, const std::string& reason) {
        // Sends write's handler to drain instead of close. It is never reset, as a refused
        // connection reads no further request.
        refused_ = true;
        write(s_->refuse(status, reason), false);
    }

    void drain() {
        stream_.expires_after(std::chrono::seconds(1));
        stream_.async_read_some(asio::buffer(drained_),
                                [self = shared_from_this()](error_code e, std::size_t n) {
                                    self->drained_bytes_ += n;
                                    // A client that keeps sending is cut off once more than 1 MiB
                                    // (1,048,576 bytes) has been dropped.
                                    if (e || self->drained_bytes_ > (std::size_t{1} << 20))
                                        return self->close();
                                    self->drain();
                                });
    }

    void write(http_answer a, bool keep) {
        // A member, because async_write still uses it after write has returned; emptied so that no
        // header of the last answer stays.
        response_ = {};
        response_.version(11);
        response_.result(static_cast<unsigned>(a.status));
        response_.set(http::field::content_type, a.content_type);
        response_.set(http::field::cache_control, "no-store");
        response_.set("X-Content-Type-Options", "nosniff");
        response_.body() = std::move(a.body);
        response_.keep_alive(keep && !s_->stopping);
        // Sets the Content-Length from the body, so it has to follow the body's assignment.
        response_.prepare_payload();
        stream_.expires_after(s_->limits.timeout);
        http::async_write(
            stream_, response_, [self = shared_from_this(), keep](error_code e, std::size_t) {
                if (!e && self->refused_) {
                    error_code ignored;
                    self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
                    return self->drain();
                }
                if (e || !keep || self->s_->stopping) return self->close();
                self->read();
            });
    }

    void close() {
        error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.socket().close(ignored);
    }

    server_state s_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    http::response<http::string_body> response_;
    bool refused_ = false;
    std::array<char, 4096> drained_{};
    std::size_t drained_bytes_ = 0;
};

void accept(const server_state& s) {
    s->acceptor.async_accept([s](error_code e, tcp::socket socket) {
        if (!s->acceptor.is_open()) return;
        if (!e) {
            // With a limit of 64 and 64 open, the next socket is closed without an answer, and
            // accepting goes on.
            if (s->open.load() >= s->limits.connections) {
                error_code ignored;
                socket.close(ignored);
            } else {
                std::make_shared<connection>(s, std::move(socket))->read();
            }
        }
        accept(s);
    });
}

}  // namespace

http_server::http_server(std::uint16_t port, const http_limits& limits, http_handler answer,
                         http_refusal refuse)
    : state_(std::make_shared<http_server_state>(limits, std::move(answer), std::move(refuse))) {
    const tcp::endpoint loopback(asio::ip::address_v4::loopback(), port);
    state_->acceptor.open(loopback.protocol());
#ifndef _WIN32
    // A port that a server ended a moment ago is taken again at once. On
    // Windows the same option lets another program take a port in use.
    state_->acceptor.set_option(tcp::acceptor::reuse_address(true));
#endif
    state_->acceptor.bind(loopback);
    state_->acceptor.listen(asio::socket_base::max_listen_connections);
}

// Waits for the workers, so that none is still inside the answer function when the owner goes on
// to destroy what that function uses.
http_server::~http_server() {
    stop();
    state_->workers.join();
}

std::uint16_t http_server::port() const {
    // Asked of the socket, so a server made with port 0 gives the number the system chose; the
    // acceptor must still be open.
    return state_->acceptor.local_endpoint().port();
}

void http_server::run() {
    const server_state s = state_;
    s->signals.async_wait([this](error_code e, int) {
        if (!e) stop();
    });
    accept(s);
    s->io.run();
    // The answers on their way are worked out before the server ends.
    s->workers.join();
}

void http_server::stop() {
    const server_state s = state_;
    // Only the first call posts the shutdown; a later one, such as the destructor's after a
    // signal, returns here.
    if (s->stopping.exchange(true)) return;
    // The acceptor and the signal set are not for use by two threads at once, so they are closed
    // on the thread that runs io.
    asio::post(s->io, [s] {
        error_code ignored;
        s->acceptor.close(ignored);
        s->signals.cancel(ignored);
        s->io.stop();
    });
}

}  // namespace tarnvale_balance
