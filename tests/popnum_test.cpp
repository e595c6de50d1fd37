// Pop-up damage numbers, through the built plug-in: the panels the engine is
// asked for, and how the frame step raises, fades and removes them.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "support/plugin_fixture.h"

namespace tarnvale_test {
namespace {

using standin::arg;

std::string normal_text(int n) {
    return "digits = -40,0,6,small_font,1," + std::to_string(n) +
           ";layer = 50;flags = d3d,refresh,overlay,transparent,visible;alpha = 100;";
}

std::string critical_text(int n) {
    return "bmap = critical_splat_img;digits = -40,0,6,critical_font,1," + std::to_string(n) +
           ";layer = 50;flags = d3d,refresh,overlay,transparent,visible;alpha = 100;";
}

// Engines that bind the plug-in only in part.
void* STANDIN_CDECL resolves_nothing(const char*) {
    return nullptr;
}
void* STANDIN_CDECL resolves_all_but_pan_create(const char* name) {
    return std::strcmp(name, "pan_create") == 0 ? nullptr : standin::engine::lookup(name);
}

class popnums : public plugin_test {
  protected:
    // Asks for one number; the panel the engine made for it, or null.
    const standin::panel* show(var number, var x = V(320), var y = V(240), var pair = V(1)) {
        const int created = engine.panels_created();
        call("popnum_show_native", pair, x, y, number);
        return engine.panels_created() == created ? nullptr : engine.panels().back();
    }

    // The definition text of a new number; empty when no panel was made.
    std::string shown_text(var number) {
        const standin::panel* p = show(number);
        return p == nullptr ? std::string() : p->definition;
    }

    void step() { call("popnum_handle"); }

    void steps(var time_step, int n) {
        engine.set_time_step(time_step);
        for (int i = 0; i < n; ++i) step();
    }

    // The text of the panel removed last; empty when none was.
    std::string last_removed_text() const {
        const std::vector<standin::panel>& removed = engine.removed_panels();
        return removed.empty() ? std::string() : removed.back().definition;
    }

    // The live panels' definition texts, in creation order.
    std::vector<std::string> live_texts() const {
        std::vector<std::string> texts;
        for (const standin::panel* p : engine.panels()) texts.push_back(p->definition);
        return texts;
    }

    // Re-enters the plug-in with a variable block whose lookup is the given one.
    void bind(standin::lookup_function lookup) {
        engine.vars()->lookup = lookup;
        ASSERT_EQ(engine.enter_plugin(), 630);
    }

    struct frame {
        var y;
        var alpha;
    };
    struct life {
        std::vector<frame> frames;  // at creation, then after each step
        int removed_at = 0;         // the step that removed the panel; 0 if it still lives
    };

    // One number stepped at a constant time step until it is removed, for at
    // most `limit` steps. The last frame of a removed number is as the
    // engine saw it when it was removed.
    life live_one(var time_step, int limit = 1000) {
        engine.set_time_step(time_step);
        const standin::panel* created = show(V(12));
        life l;
        if (created == nullptr) return l;
        const standin::engine_panel* record = &created->record;
        l.frames.push_back({record->y, record->alpha});
        for (int i = 1; i <= limit; ++i) {
            step();
            const standin::panel* p = engine.find_panel(record);
            if (p == nullptr) {
                const standin::panel& gone = engine.removed_panels().back();
                l.frames.push_back({gone.record.y, gone.record.alpha});
                l.removed_at = i;
                break;
            }
            l.frames.push_back({p->record.y, p->record.alpha});
        }
        return l;
    }
};

TEST_F(popnums, ANumberIsAPanelOnLayer50WithPositionAndPairWrittenRaw) {
    // Fractions and signs reach the panel unchanged; only the text is whole.
    const standin::panel* p = show(V(17), 1, -1537, 123457);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->definition, normal_text(17));
    EXPECT_EQ(p->layer, 51200);
    EXPECT_EQ(p->record.x, 1);
    EXPECT_EQ(p->record.y, -1537);
    EXPECT_EQ(p->record.pair_a, 123457);
    EXPECT_EQ(p->record.pair_b, 123457);
    EXPECT_EQ(p->record.alpha, V(100));  // the definition's, until the first frame step
}

TEST_F(popnums, TheNumberShownIsTheWholePartTowardMinusInfinity) {
    struct {
        var number;
        int shown;
    } cases[] = {
        {V(0.5), 0},
        {V(-0.5), -1},
        {V(5.5), 5},
        {-1, -1},
        {V(-100), -100},
        {V(0), 0},
        {V(1000000), 1000000},
        {2147483647, 2097151},
        {-2147483647 - 1, -2097152},  // the longest number a var holds
    };
    for (const auto& c : cases)
        EXPECT_EQ(shown_text(c.number), normal_text(c.shown)) << "raw " << c.number;
}

TEST_F(popnums, TheLongestNormalTextIsWrittenWhole) {
    EXPECT_EQ(shown_text(-2147483647 - 1),
              "digits = -40,0,6,small_font,1,-2097152;layer = 50;flags = "
              "d3d,refresh,overlay,transparent,visible;alpha = 100;");
}

TEST_F(popnums, LifeEndsInTheStepWhereTwiceTheAccumulatedTimeStepReaches100) {
    // last_alpha is the alpha on screen when the panel goes: the last fade,
    // never 0, or the definition's 100 when the first step removes it.
    struct {
        const char* what;
        var time_step;
        int removed_at;
        var first_alpha;  // after the first step
        var last_alpha;
        std::optional<var> total_move;
    } cases[] = {
        {"time step 1", V(1), 50, V(98), V(2), -125420},
        {"time step 0.5", V(0.5), 100, V(99), V(1), std::nullopt},
        {"just under 50: one fade of 2/1024", 51199, 2, 2, 2, std::nullopt},
        {"time step 50", V(50), 1, V(100), V(100), 0},
        {"time step 1000", V(1000), 1, V(100), V(100), 0},
        {"the largest time step that doubles without wrapping", 1073741823, 1, V(100), V(100), 0},
    };
    for (const auto& c : cases) {
        const life l = live_one(c.time_step);
        ASSERT_GE(l.frames.size(), 2u) << c.what;
        EXPECT_EQ(l.removed_at, c.removed_at) << c.what;
        EXPECT_EQ(l.frames[1].alpha, c.first_alpha) << c.what;
        EXPECT_EQ(l.frames.back().alpha, c.last_alpha) << c.what;
        if (c.total_move) {
            EXPECT_EQ(l.frames.back().y - l.frames.front().y, *c.total_move) << c.what;
        }
    }
    EXPECT_TRUE(engine.panels().empty());
}

TEST_F(popnums, AtTimeStepOneAlphaFallsByTwoAndTheRiseQuickens) {
    const life l = live_one(V(1));
    ASSERT_EQ(l.removed_at, 50);
    for (int k = 1; k <= 49; ++k) EXPECT_EQ(l.frames[k].alpha, V(100 - 2 * k)) << "step " << k;
    const auto move = [&](int k) { return l.frames[k].y - l.frames[k - 1].y; };
    EXPECT_EQ(move(1), 0);
    EXPECT_EQ(move(2), -102);
    EXPECT_EQ(move(3), -204);
    EXPECT_EQ(move(4), -307);
    EXPECT_EQ(move(50), -5017);
    for (int k = 2; k <= 50; ++k) EXPECT_LT(move(k), move(k - 1)) << "step " << k;
}

TEST_F(popnums, ATimeStepOfZeroFreezesEveryNumber) {
    engine.set_time_step(V(1));
    const standin::panel* older = show(V(1));
    steps(V(1), 3);
    const standin::panel* newer = show(V(2));
    steps(V(1), 1);
    const var older_y = older->record.y, newer_y = newer->record.y;
    ASSERT_EQ(older->record.alpha, V(92));
    ASSERT_EQ(newer->record.alpha, V(98));

    steps(0, 500);
    EXPECT_EQ(engine.panels().size(), 2u);
    EXPECT_EQ(older->record.y, older_y);
    EXPECT_EQ(newer->record.y, newer_y);
    EXPECT_EQ(older->record.alpha, V(92));
    EXPECT_EQ(newer->record.alpha, V(98));

    steps(V(1), 1);  // and life goes on where it stopped
    EXPECT_EQ(older->record.alpha, V(90));
    EXPECT_EQ(newer->record.alpha, V(96));
}

TEST_F(popnums, ATimeStepWhoseDoublingWrapsMakesTheNumberYounger) {
    // 2^30 doubled in 32 bits is -2^31: the progress falls to -2097152, the
    // number stays, and its alpha, far beyond a var, saturates.
    const standin::panel* p = show(V(3));
    const var y = p->record.y;
    steps(1 << 30, 1);
    ASSERT_EQ(engine.panels().size(), 1u);
    EXPECT_EQ(p->record.alpha, 2147483647);
    EXPECT_EQ(p->record.y, y);
}

TEST_F(popnums, The65thNumberTakesSlot0AgainAndRemovesItsOldPanel) {
    for (int n = 0; n < 64; ++n) ASSERT_NE(show(V(n)), nullptr);
    steps(V(1), 10);

    const standin::panel* sixty_fifth = show(V(64));
    ASSERT_NE(sixty_fifth, nullptr);
    ASSERT_EQ(engine.removed_panels().size(), 1u);
    EXPECT_EQ(last_removed_text(), normal_text(0));
    EXPECT_EQ(engine.panels().size(), 64u);

    // The new number starts its own life; its neighbours keep theirs.
    steps(V(1), 1);
    EXPECT_EQ(sixty_fifth->record.alpha, V(98));
    EXPECT_EQ(engine.panels().front()->record.alpha, V(78));

    // The ring keeps going round in order.
    show(V(65));
    EXPECT_EQ(last_removed_text(), normal_text(1));
}

TEST_F(popnums, ASlotFreedByTheEndOfLifeIsTakenWithoutRemovingAnything) {
    show(V(0));
    steps(V(50), 1);  // slot 0 is empty again
    ASSERT_EQ(engine.panels_removed(), 1);
    for (int n = 1; n < 64; ++n) show(V(n));
    show(V(64));  // slot 0
    EXPECT_EQ(engine.panels_removed(), 1);
    show(V(65));  // slot 1, still live
    EXPECT_EQ(engine.panels_removed(), 2);
    EXPECT_EQ(last_removed_text(), normal_text(1));
}

TEST_F(popnums, InitRemovesLivePanelsAndTheRingGoesOnFromWhereItWas) {
    for (int n = 0; n < 3; ++n) show(V(n));
    steps(V(1), 5);
    call("popnum_init");
    EXPECT_TRUE(engine.panels().empty());
    EXPECT_EQ(engine.panels_removed(), 3);

    // Emptied slots are not stepped: a removed panel is never touched again.
    steps(V(1), 60);
    EXPECT_EQ(engine.panels_removed(), 3);

    // Numbers after it fill the ring from slot 3 and wrap round: the 65th
    // replaces the first of them only.
    for (int n = 100; n < 164; ++n) show(V(n));
    EXPECT_EQ(engine.panels().size(), 64u);
    EXPECT_EQ(engine.panels_removed(), 3);
    show(V(164));
    EXPECT_EQ(last_removed_text(), normal_text(100));
    call("popnum_init");
    EXPECT_TRUE(engine.panels().empty());
    EXPECT_EQ(engine.panels_removed(), 3 + 1 + 64);
}

TEST_F(popnums, NoPanelFromTheEngineLeavesTheSlotEmptyAndTheRingMovesOn) {
    struct {
        const char* what;
        standin::lookup_function lookup;
        bool old_panel_removed;  // pan_remove is still bound
    } cases[] = {
        {"a null lookup", nullptr, false},
        {"a lookup that resolves nothing", &resolves_nothing, false},
        {"a lookup without pan_create", &resolves_all_but_pan_create, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        engine.set_time_step(V(1));
        for (int n = 0; n < 64; ++n) show(V(n));
        const int removed = engine.panels_removed();

        bind(c.lookup);
        EXPECT_EQ(show(V(64)), nullptr);
        EXPECT_EQ(engine.panels_removed(), removed + (c.old_panel_removed ? 1 : 0));
        step();  // a live slot without a panel would be written through here
        bind(&standin::engine::lookup);

        // The failed number used up slot 0: the next one takes slot 1.
        ASSERT_NE(show(V(65)), nullptr);
        EXPECT_EQ(last_removed_text(), normal_text(1));

        steps(V(1), 50);
        const std::vector<std::string> left =
            c.old_panel_removed ? std::vector<std::string>{} : std::vector{normal_text(0)};
        EXPECT_EQ(live_texts(), left);
        // The plug-in could not take that panel off the screen while unbound;
        // the engine clears it before the next case.
        if (!left.empty())
            standin::engine::pan_remove(
                const_cast<standin::engine_panel*>(&engine.panels().front()->record));
    }
}

// The serials of the panels removed so far, in the order they were removed.
std::vector<int> removed_serials(const standin::engine& engine) {
    std::vector<int> serials;
    for (const standin::panel& p : engine.removed_panels()) serials.push_back(p.serial);
    return serials;
}

TEST_F(popnums, NumbersOfEveryAgeEachLiveTheLifeOfALoneNumber) {
    // A lone number's life at time step 1 is the reference; then numbers are
    // asked for in bursts of 0 to 3 per frame, so the ring holds every count
    // of live numbers, odd and even, wraps round and sometimes takes a slot
    // whose number still lives.
    const life lone = live_one(V(1));
    ASSERT_EQ(lone.removed_at, 50);
    struct number {
        const standin::engine_panel* record;
        int serial;
        int slot;
        int age;
        var y0;
    };
    std::vector<number> live;  // in slot order, as the plug-in steps them
    std::vector<int> expected_removals = removed_serials(engine);
    int asked = 1;  // the lone number took slot 0
    const int bursts[] = {2, 1, 0, 2, 1, 1, 3, 0, 1, 2};
    int most_live = 0, slots_retaken = 0;
    for (int frame = 0; frame < 300; ++frame) {
        for (int b = 0; b < bursts[frame % 10]; ++b, ++asked) {
            const int slot = asked % 64;
            for (auto it = live.begin(); it != live.end(); ++it) {
                if (it->slot != slot) continue;
                expected_removals.push_back(it->serial);
                live.erase(it);
                ++slots_retaken;
                break;
            }
            const var y = V(200 + asked % 37);
            const standin::panel* p = show(V(asked), V(asked % 100), y);
            ASSERT_NE(p, nullptr);
            number n{&p->record, p->serial, slot, 0, y};
            auto at = live.begin();
            while (at != live.end() && at->slot < slot) ++at;
            live.insert(at, n);
        }
        most_live = std::max(most_live, static_cast<int>(live.size()));
        step();
        for (auto it = live.begin(); it != live.end();) {
            if (++it->age < lone.removed_at) {
                ++it;
                continue;
            }
            expected_removals.push_back(it->serial);
            it = live.erase(it);
        }
        ASSERT_EQ(removed_serials(engine), expected_removals) << "frame " << frame;
        ASSERT_EQ(engine.panels().size(), live.size()) << "frame " << frame;
        for (const number& n : live) {
            const standin::panel* p = engine.find_panel(n.record);
            ASSERT_NE(p, nullptr) << "serial " << n.serial;
            EXPECT_EQ(p->record.alpha, lone.frames[n.age].alpha) << "serial " << n.serial;
            EXPECT_EQ(p->record.y - n.y0, lone.frames[n.age].y - lone.frames[0].y)
                << "serial " << n.serial << " at age " << n.age;
        }
    }
    EXPECT_EQ(most_live, 64);
    EXPECT_GT(slots_retaken, 0);
}

TEST_F(popnums, NumbersEndingInOneStepAreRemovedInSlotOrder) {
    // After the ring wrapped, slot order is not the order of creation.
    for (int n = 0; n < 66; ++n) show(V(n));  // 64 and 65 take slots 0 and 1 again
    const int before = engine.panels_removed();
    ASSERT_EQ(before, 2);
    steps(V(50), 1);
    const std::vector<standin::panel>& removed = engine.removed_panels();
    ASSERT_EQ(removed.size(), 66u);
    std::vector<std::string> order;
    for (std::size_t i = before; i < removed.size(); ++i) order.push_back(removed[i].definition);
    std::vector<std::string> expected = {normal_text(64), normal_text(65)};
    for (int n = 2; n < 64; ++n) expected.push_back(normal_text(n));
    EXPECT_EQ(order, expected);

    // An odd number of them, from the middle of the ring and round its end.
    call("popnum_init");
    for (int n = 0; n < 60; ++n) show(V(100 + n));  // slots 2 to 61
    steps(V(50), 1);
    for (int n = 0; n < 5; ++n) show(V(n));  // slots 62, 63, 0, 1, 2
    const std::size_t start = engine.removed_panels().size();
    steps(V(50), 1);
    order.clear();
    for (std::size_t i = start; i < engine.removed_panels().size(); ++i)
        order.push_back(engine.removed_panels()[i].definition);
    EXPECT_EQ(order, (std::vector{normal_text(2), normal_text(3), normal_text(4), normal_text(0),
                                  normal_text(1)}));
}

TEST_F(popnums, RisesBeyondThe32BitRangeSaturateAtBothEnds) {
    // Doubling 2^30 raw wraps to -2^31: progress falls by 2097152, so a rise
    // from a far negative progress, or from one near the end at a huge step,
    // leaves 32 bits; each saturates to its end and the position wraps.
    const standin::panel* young = show(V(1), V(10), V(300));
    steps(1 << 30, 1);  // young's progress: -2097152
    ASSERT_EQ(young->record.alpha, 2147483647);
    const standin::panel* fresh = show(V(2), V(20), V(300));
    steps(V(1), 1);
    // young: 1 * (-2097152 / 20) * -1024 = 107374182.4; progress -2097150.
    EXPECT_EQ(young->record.y, V(300) + 107374182);
    EXPECT_EQ(young->record.alpha, 2147483647);
    EXPECT_EQ(fresh->record.y, V(300));
    EXPECT_EQ(fresh->record.alpha, V(98));

    steps(1 << 29, 1);
    // young: 524288 * (-2097150 / 20) * -1024 is beyond 2^31: + (2^31 - 1),
    // wrapping; its progress -1048574 fades to (100 + 1048574) * 1024.
    EXPECT_EQ(young->record.y,
              static_cast<var>(static_cast<std::uint32_t>(V(300)) + 107374182u + 2147483647u));
    EXPECT_EQ(young->record.alpha, 1073842176);
    // fresh: 524288 * (2 / 20) * -1024 = -53687091.2, and it ends.
    ASSERT_EQ(engine.find_panel(&fresh->record), nullptr);
    EXPECT_EQ(engine.removed_panels().back().record.y, V(300) - 53687091);
    EXPECT_EQ(engine.removed_panels().back().record.alpha, V(98));

    // At progress 98, a step of 2^20 rises by 2^20 * 4.9 * -1024, below -2^31.
    call("popnum_init");
    const standin::panel* old = show(V(3), V(30), V(300));
    steps(V(1), 49);
    const var y = old->record.y;
    steps(1 << 30, 1);
    EXPECT_EQ(old->record.y, static_cast<var>(static_cast<std::uint32_t>(y) + 0x80000000u));
    EXPECT_EQ(old->record.alpha, 2147483647);
}

// The critical look needs damage resolution; until the plug-in has it these
// cases are skipped. The first attack of a fresh plug-in is critical, the
// second is not.
class critical_popnums : public popnums {
  protected:
    void SetUp() override {
        popnums::SetUp();
        if (!engine.plugin_export("weapon_damage")) GTEST_SKIP() << "no weapon_damage yet";
        if (engine.plugin_export("log_open")) call("log_open");
        const var fighter = character(10, 12, 8, 6, 14, 9);
        defender = engine.make_entity(fighter, V(5));
        attacker = engine.make_entity(fighter, V(5));
        weapon = call("weapon_register", arg(engine.make_string("sword")), V(10));
        engine.define_function("strike", [] {});
        move = call("move_register", arg(engine.make_string("Strike")),
                    arg(engine.make_string("strike")), 0, 0);
        call("move_set_magnitude", move, V(3));
        call("move_set_mastery", move, V(80), V(120));
    }

    void attack(bool critical) {
        call("weapon_damage", arg(defender), arg(attacker), move, weapon);
        ASSERT_EQ(call("weapon_last_critical"), V(critical ? 1 : 0));
    }

    standin::engine_entity* defender = nullptr;
    standin::engine_entity* attacker = nullptr;
    var weapon = 0;
    var move = 0;
};

TEST_F(critical_popnums, TheLookFollowsTheLatestAttack) {
    EXPECT_EQ(shown_text(V(1)), normal_text(1));
    attack(true);
    EXPECT_EQ(shown_text(V(2)), critical_text(2));
    EXPECT_EQ(shown_text(V(3)), critical_text(3));
    attack(false);
    EXPECT_EQ(shown_text(V(4)), normal_text(4));
}

TEST_F(critical_popnums, TheLongestTextIsTheCriticalOneWithMinus2097152) {
    attack(true);
    const std::string longest =
        "bmap = critical_splat_img;digits = -40,0,6,critical_font,1,-2097152;layer = 50;flags = "
        "d3d,refresh,overlay,transparent,visible;alpha = 100;";
    EXPECT_EQ(longest.size(), 139u);
    EXPECT_EQ(shown_text(-2147483647 - 1), longest);
}

}  // namespace
}  // namespace tarnvale_test
