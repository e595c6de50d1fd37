// Every export called as callers unlike the test host call it: with the
// stack 4, 8 or 12 bytes off the 16-byte alignment, and with the caller's
// floating-point state in another rounding mode, flushing to zero, or with
// the x87 unit at single precision. The same battle must give the same
// results, panels and damage log bytes as the plain aligned call, and every
// export must hand the caller's floating-point state back as it found it.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/foreign_call.h"
#include "support/plugin_fixture.h"

namespace tarnvale_test {
namespace {

struct caller {
    const char* what;
    std::int32_t shift;
    std::uint32_t sse;
    std::uint32_t x87;
};

// Everything one battle leaves behind.
struct outcome {
    std::vector<std::int32_t> results;  // every export's result, in call order
    std::vector<std::string> panels;    // every panel's text, position and alpha
    std::string log;                    // log.txt once the plug-in is unloaded
    int action_runs = 0;
    std::vector<std::string> state_changes;  // exports that did not restore the caller's state
    bool operator==(const outcome&) const = default;
};

class foreign_callers : public plugin_test {
  protected:
    std::int32_t call_as(const caller& c, const char* name, std::int32_t a = 0, std::int32_t b = 0,
                         std::int32_t d3 = 0, std::int32_t d4 = 0) {
        foreign_call call;
        call.function = engine.plugin_export(name);
        if (call.function == nullptr) {
            ADD_FAILURE() << "no export " << name;
            return 0;
        }
        call.shift = c.shift;
        call.sse = c.sse;
        call.x87 = c.x87;
        call.args[0] = a;
        call.args[1] = b;
        call.args[2] = d3;
        call.args[3] = d4;
        tarnvale_foreign_call(&call);
        if (call.sse_after != c.sse || (call.x87_after & 0xFFFF) != c.x87) {
            char text[96];
            std::snprintf(text, sizeof text, "%s left MXCSR %#x, x87 %#x", name, call.sse_after,
                          call.x87_after & 0xFFFF);
            now_.state_changes.push_back(text);
        }
        now_.results.push_back(call.result);
        return call.result;
    }

    // Panels of this battle only: the engine outlives the plug-in copies.
    void describe(std::vector<std::string>* out, const standin::panel& p) const {
        if (p.serial <= panels_before_) return;
        out->push_back(p.definition + " y " + std::to_string(p.record.y) + " alpha " +
                       std::to_string(p.record.alpha));
    }

    // One battle through all 25 exports, every call made by the caller c, on
    // a fresh copy of the plug-in.
    outcome battle(const caller& c) {
        SetUp();
        now_ = {};
        panels_before_ = engine.panels_created();
        int runs = 0;
        engine.define_function("slash_action", [&] { ++runs; });
        engine.define_function("burn_effect", [&] { ++runs; });
        engine.set_time_step(V(1));
        const auto s = [&](const char* text) { return standin::arg(engine.make_string(text)); };

        EXPECT_EQ(call_as(c, "A6_DLLAPI", standin::arg(engine.vars())), 630);
        call_as(c, "stat_register_a", V(10), V(12), V(8));
        const var hero = call_as(c, "stat_register_b", V(6), V(14), V(9));
        call_as(c, "stat_register_a", V(4), V(6.75), V(16));
        const var mage = call_as(c, "stat_register_b", V(8), V(7), V(14.5));
        // Levels that are no exact float once divided by 1024 (7.3 is raw
        // 7475) make the rounding mode matter to every stat.
        for (var who : {hero, mage}) {
            for (var level : {V(5), V(2.5), 7475, 1000001}) {
                for (const char* stat : {"stat_maxhp", "stat_maxep", "stat_weaponry", "stat_ether",
                                         "stat_skill", "stat_resistance"})
                    call_as(c, stat, who, level);
            }
            call_as(c, "stat_critical", who);
            call_as(c, "stat_move", who);
        }
        const std::int32_t sword_file = s("sword.mdl");
        const var sword = call_as(c, "weapon_register", sword_file, V(10));
        const var staff = call_as(c, "weapon_register", s("staff.mdl"), V(4.75));
        const std::int32_t file = call_as(c, "weapon_get_file", sword);
        now_.results.back() = file == standin::arg(reinterpret_cast<standin::engine_string*>(
                                                       static_cast<std::intptr_t>(sword_file))
                                                       ->chars);

        const var slash = call_as(c, "move_register", s("Slash"), s("slash_action"), V(3), V(0));
        call_as(c, "move_set_magnitude", slash, V(3));
        call_as(c, "move_set_mastery", slash, V(80), V(120));
        const var bolt = call_as(c, "move_register", s("Bolt"), s("slash_action"), V(6), V(1));
        call_as(c, "move_set_magnitude", bolt, V(4));
        call_as(c, "move_set_mastery", bolt, V(90), V(110));
        call_as(c, "move_set_effect", bolt, s("burn_effect"));
        const var feint = call_as(c, "move_register", s("Feint"), s("slash_action"), V(-1), V(2));
        call_as(c, "move_set_mastery", feint, V(70), V(130));
        call_as(c, "move_effect_function", bolt);
        call_as(c, "move_use", V(10.5), slash);
        call_as(c, "move_use", V(2097151), feint);
        call_as(c, "move_use", V(5), bolt);

        standin::engine_entity* hero_body = engine.make_entity(hero, V(5));
        standin::engine_entity* mage_body = engine.make_entity(mage, 7475);
        call_as(c, "log_open");
        call_as(c, "popnum_init");
        const struct {
            standin::engine_entity* defender;
            standin::engine_entity* attacker;
            var move;
            var weapon;
        } attacks[] = {{hero_body, hero_body, slash, sword}, {mage_body, hero_body, bolt, staff},
                       {hero_body, mage_body, feint, sword}, {mage_body, mage_body, slash, staff},
                       {hero_body, hero_body, bolt, sword},  {mage_body, hero_body, feint, sword}};
        int x = 100;
        for (const auto& a : attacks) {
            const var damage = call_as(c, "weapon_damage", standin::arg(a.defender),
                                       standin::arg(a.attacker), a.move, a.weapon);
            call_as(c, "weapon_last_critical");
            call_as(c, "popnum_show_native", V(1), V(x += 40), V(300), damage);
            call_as(c, "popnum_handle");
            call_as(c, "popnum_handle");
        }
        engine.set_time_step(717);  // 0.7002: no exact double sum of steps
        for (int i = 0; i < 5; ++i) call_as(c, "popnum_handle");
        call_as(c, "popnum_init");  // with numbers live: their panels go
        call_as(c, "popnum_show_native", V(1), V(50), V(60), V(-2097152));
        engine.set_time_step(V(1));
        for (int i = 0; i < 3; ++i) call_as(c, "popnum_handle");

        for (const standin::panel& p : engine.removed_panels()) describe(&now_.panels, p);
        for (const standin::panel* p : engine.panels()) describe(&now_.panels, *p);
        engine.unload_plugin();
        now_.log = read_file("log.txt");
        now_.action_runs = runs;
        return now_;
    }

    void expect_same_battle(const caller& c, const outcome& plain) {
        SCOPED_TRACE(c.what);
        const outcome seen = battle(c);
        EXPECT_TRUE(seen.state_changes.empty()) << seen.state_changes.front();
        EXPECT_EQ(seen.results, plain.results);
        EXPECT_EQ(seen.panels, plain.panels);
        EXPECT_EQ(seen.log, plain.log);
        EXPECT_EQ(seen.action_runs, plain.action_runs);
    }

    outcome now_;
    int panels_before_ = 0;
};

const caller plain_caller = {"aligned, round to nearest", 0, sse_nearest, x87_extended};

TEST_F(foreign_callers, AStackOffSixteenByteAlignmentChangesNothing) {
    const outcome plain = battle(plain_caller);
    ASSERT_EQ(plain.log.size() > 0 && plain.panels.size() > 0, true);
    EXPECT_TRUE(plain.state_changes.empty());
    for (const caller& c : {caller{"stack 4 bytes off", 4, sse_nearest, x87_extended},
                            caller{"stack 8 bytes off", 8, sse_nearest, x87_extended},
                            caller{"stack 12 bytes off", 12, sse_nearest, x87_extended}})
        expect_same_battle(c, plain);
}

TEST_F(foreign_callers, TheCallersFloatingPointStateChangesNothingAndComesBack) {
    const outcome plain = battle(plain_caller);
    for (const caller& c : {
             caller{"SSE rounding down", 0, sse_down, x87_extended},
             caller{"SSE rounding up", 0, sse_up, x87_extended},
             caller{"SSE rounding toward zero", 0, sse_toward_zero, x87_extended},
             caller{"SSE flushing to zero", 0, sse_flush_to_zero, x87_extended},
             caller{"x87 at double precision", 0, sse_nearest, x87_double},
             caller{"x87 at single precision", 0, sse_nearest, x87_single},
             caller{"x87 single, toward zero, SSE toward zero, stack 4 off", 4, sse_toward_zero,
                    x87_single_toward_zero},
         })
        expect_same_battle(c, plain);
}

}  // namespace
}  // namespace tarnvale_test
