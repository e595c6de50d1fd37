// Debian's Chromium, headless, with a fresh profile, driven over its
// DevTools protocol: one page opened in it, commands sent to that page and
// their results read, over a websocket (Boost.Beast). Nothing downloads a
// browser: Chromium is found as the layout tests find it
// (layout/browser_layout.h).
#pragma once

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tarnvale_test {

class headless_browser {
  public:
    // Started with its profile in folder (made afresh); ready() says
    // whether it runs, error() why not.
    explicit headless_browser(const std::string& folder);
    ~headless_browser();  // closes it and waits for it to end
    headless_browser(const headless_browser&) = delete;
    headless_browser& operator=(const headless_browser&) = delete;

    bool ready() const { return connection_ != nullptr; }
    const std::string& error() const { return error_; }

    // A command to the page: its result; a std::runtime_error when the
    // browser answers with an error, or gives no answer within a minute.
    nlohmann::json call(const std::string& method, const nlohmann::json& params = {});
    // The page's JavaScript: its value, a promise's awaited; a
    // std::runtime_error when it throws.
    nlohmann::json evaluate(const std::string& expression);
    // Evaluates expression until its value is true or within is over:
    // whether it came true.
    bool wait_until(const std::string& expression,
                    std::chrono::milliseconds within = std::chrono::seconds(20));
    // The events of the page that came with the answers so far, by method,
    // taken out of those kept.
    std::vector<nlohmann::json> take_events(const std::string& method);

    struct connection;

  private:
    std::string error_, session_;
    int pid_ = -1;
    std::unique_ptr<connection> connection_;
    int next_id_ = 0;
    std::vector<nlohmann::json> events_;
};

}  // namespace tarnvale_test
