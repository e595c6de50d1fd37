// Reads the damage log back into its accounts.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tarnvale_test {

// One account of the damage log: label -> value text, and the raw lines.
struct account {
    std::vector<std::string> lines;
    std::map<std::string, std::string> values;
    const std::string& operator[](const std::string& label) const { return values.at(label); }
};

// Splits a log into accounts; every line must end in CR LF.
inline std::vector<account> parse_log(const std::string& text) {
    std::vector<account> accounts;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "a line without CR LF at the end of the log";
            break;
        }
        const std::string line = text.substr(start, end - start);
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos)
            << "a bare CR or LF in \"" << line << "\"";
        if (line == "====== Weapon Values ======") accounts.emplace_back();
        if (accounts.empty()) {
            ADD_FAILURE() << "the log does not begin with an account: " << line;
            break;
        }
        accounts.back().lines.push_back(line);
        const std::size_t colon = line.rfind(": ");
        if (colon != std::string::npos)
            accounts.back().values[line.substr(0, colon + 2)] = line.substr(colon + 2);
        start = end + 2;
    }
    return accounts;
}

}  // namespace tarnvale_test
