// A battle set up for damage tests: the check character on both sides at
// level 5, a weapon of magnitude 10 and moves of magnitude 3 with a mastery
// range of 80 to 120 percent. Helpers read the damage log back.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "child_process.h"
#include "plugin_fixture.h"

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
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "a bare CR or LF in \"" << line << "\"";
        if (line == "====== Weapon Values ======") accounts.emplace_back();
        if (accounts.empty()) {
            ADD_FAILURE() << "the log does not begin with an account: " << line;
            break;
        }
        accounts.back().lines.push_back(line);
        const std::size_t colon = line.rfind(": ");
        if (colon != std::string::npos) accounts.back().values[line.substr(0, colon + 2)] = line.substr(colon + 2);
        start = end + 2;
    }
    return accounts;
}

class battle_test : public plugin_test {
protected:
    void SetUp() override {
        plugin_test::SetUp();
        engine.define_function("strike", [] {});
        hero_id = character(10, 12, 8, 6, 14, 9);
        attacker = engine.make_entity(hero_id, V(5));
        defender = engine.make_entity(hero_id, V(5));
        weapon = call("weapon_register", standin::arg(engine.make_string("sword.mdl")), V(10));
    }

    var move_of_type(double type, int magnitude = 3, int mastery_min = 80, int mastery_max = 120) {
        const var id = call("move_register", standin::arg(engine.make_string("Move")),
                            standin::arg(engine.make_string("strike")), 0, V(type));
        call("move_set_magnitude", id, V(magnitude));
        call("move_set_mastery", id, V(mastery_min), V(mastery_max));
        return id;
    }

    var hit(standin::engine_entity* def, standin::engine_entity* att, var move, var weap) {
        return call("weapon_damage", standin::arg(def), standin::arg(att), move, weap);
    }
    var hit(var move) { return hit(defender, attacker, move, weapon); }

    var critical() { return call("weapon_last_critical"); }

    // The log as the file holds it once the plug-in is unloaded.
    std::string log_after_unload() {
        engine.unload_plugin();
        return read_file("log.txt");
    }

    var hero_id = 0;
    standin::engine_entity* attacker = nullptr;
    standin::engine_entity* defender = nullptr;
    var weapon = 0;
};

}  // namespace tarnvale_test
