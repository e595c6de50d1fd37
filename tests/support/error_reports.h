// Watches the errors the plug-in reports to the player. On Windows these are
// message boxes: the plug-in's MessageBoxA import is pointed at a recorder, so
// no box opens and the exact text, caption, style and owner can be checked.
// Elsewhere they are lines "Error: text" on standard error, captured here.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "standin/engine.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace tarnvale_test {

struct error_report {
    std::string caption;
    std::string text;
    std::optional<unsigned> style;  // Windows only: the message box's type flags
    bool owner_window = false;      // Windows only: whether a window owned the box
};

class error_reports {
  public:
    explicit error_reports(standin::engine& engine) {
#if defined(_WIN32)
        recorded().clear();
        watching_ = engine.redirect_plugin_import("USER32.dll", "MessageBoxA",
                                                  reinterpret_cast<void*>(&record_message_box));
#else
        (void)engine;
        std::fflush(stderr);
        file_ = std::tmpfile();
        saved_ = dup(2);
        watching_ = file_ != nullptr && saved_ >= 0 && dup2(fileno(file_), 2) >= 0;
#endif
    }

    ~error_reports() {
        take();
    }

    bool watching() const {
        return watching_;
    }

    // Everything reported since the watch began; the watch then ends.
    std::vector<error_report> take() {
#if defined(_WIN32)
        std::vector<error_report> reports = recorded();
        recorded().clear();
        return reports;
#else
        std::vector<error_report> reports;
        if (file_ == nullptr) return reports;
        std::fflush(stderr);
        if (saved_ >= 0) {
            dup2(saved_, 2);
            close(saved_);
            saved_ = -1;
        }
        std::rewind(file_);
        char line[1024];
        while (std::fgets(line, sizeof line, file_) != nullptr) {
            std::string s = line;
            if (!s.empty() && s.back() == '\n') s.pop_back();
            const std::string prefix = "Error: ";
            if (s.compare(0, prefix.size(), prefix) == 0)
                reports.push_back({"Error", s.substr(prefix.size()), std::nullopt, false});
        }
        std::fclose(file_);
        file_ = nullptr;
        return reports;
#endif
    }

  private:
#if defined(_WIN32)
    static std::vector<error_report>& recorded() {
        static std::vector<error_report> reports;
        return reports;
    }
    static int WINAPI record_message_box(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
        recorded().push_back({caption ? caption : "", text ? text : "", type, owner != nullptr});
        return IDOK;
    }
#else
    std::FILE* file_ = nullptr;
    int saved_ = -1;
#endif
    bool watching_ = false;
};

// The one form every error of the plug-in takes: caption "Error", an error
// icon and a lone OK button, no owner window (checked where observable).
inline void expect_error_report(const error_report& report, const std::string& text) {
    EXPECT_EQ(report.caption, "Error");
    EXPECT_EQ(report.text, text);
    EXPECT_FALSE(report.owner_window);
#if defined(_WIN32)
    ASSERT_TRUE(report.style.has_value());
    EXPECT_EQ(*report.style, static_cast<unsigned>(MB_OK | MB_ICONERROR));
#endif
}

}  // namespace tarnvale_test
