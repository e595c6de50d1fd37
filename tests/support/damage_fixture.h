// A battle set up for damage tests: the check character on both sides at
// level 5, a weapon of magnitude 10 and moves of magnitude 3 with a mastery
// range of 80 to 120 percent. Helpers read the damage log back.
#pragma once

#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/damage_log_reader.h"
#include "support/plugin_fixture.h"

namespace tarnvale_test {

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
