// Moves and move use, through the built plug-in.
#include <string>
#include <vector>

#include "support/error_reports.h"
#include "support/plugin_fixture.h"

namespace tarnvale_test {
namespace {

using standin::arg;

class moves : public plugin_test {
  protected:
    void SetUp() override {
        plugin_test::SetUp();
        engine.define_function("strike", [] {});
        engine.define_function("burn", [] {});
        engine.define_function("freeze", [] {});
    }

    var register_move(const char* action, double cost, double type = 0) {
        return call("move_register", arg(engine.make_string("Move")),
                    arg(engine.make_string(action)), V(cost), V(type));
    }

    var use(var points, var move) { return call("move_use", points, move); }
};

TEST_F(moves, IdsFollowSuccessfulRegistrations) {
    EXPECT_EQ(register_move("strike", 1), 0);
    EXPECT_EQ(register_move("burn", 1), V(1));
    EXPECT_EQ(register_move("freeze", 1), V(2));
}

TEST_F(moves, ANonexistentActionIsReportedStoresNothingAndTakesNoId) {
    error_reports reports(engine);
    ASSERT_TRUE(reports.watching());
    EXPECT_EQ(register_move("no_such_function", 1), 0);
    const std::vector<error_report> seen = reports.take();
    ASSERT_EQ(seen.size(), 1u);
    expect_error_report(seen[0], "Nonexisting function binding to move.");
    // The next success takes id 0 too; nothing of the failure was stored.
    EXPECT_EQ(register_move("strike", 2), 0);
    EXPECT_EQ(use(V(1), 0), V(1));  // cost 2 not covered
    EXPECT_EQ(engine.runs_of("strike"), 0);
    EXPECT_EQ(register_move("burn", 1), V(1));
}

TEST_F(moves, CostAndTypeDropTheirFractionTowardMinusInfinity) {
    const var move = register_move("strike", 4.75);  // stored as 4
    EXPECT_EQ(use(V(4), move), 0);
    EXPECT_EQ(engine.runs_of("strike"), 1);
    const var cheap = register_move("burn", -0.25);  // stored as -1
    EXPECT_EQ(use(V(3), cheap), V(4));
}

// points, cost: whether the action runs and what comes back (raw).
TEST_F(moves, UsePaysTheCostOnlyWhenThePointsCoverIt) {
    struct {
        const char* what;
        double points;
        var points_raw;
        int cost;
        bool runs;
        var left;
    } cases[] = {
        {"points equal to the cost", 5, V(5), 5, true, 0},
        {"the fraction of the points is lost", 5.75, V(5.75), 5, true, 0},
        {"4.99 against 5 comes back bit for bit", 4.99, 5110, 5, false, 5110},
        {"-0.25 against 0 is below the cost", -0.25, V(-0.25), 0, false, V(-0.25)},
        {"a cost of 0 with whole points", 7, V(7), 0, true, V(7)},
        {"a negative cost gives points", 3, V(3), -2, true, V(5)},
        {"a cost above the points", 2, V(2), 3, false, V(2)},
        // What is left saturates at the var's whole range instead of wrapping.
        {"the most points and a cost of -1", 2097151, V(2097151), -1, true, V(2097151)},
        {"one below the most and a cost of -1", 2097150, V(2097150), -1, true, V(2097151)},
        {"the most points and the lowest cost", 2097151, V(2097151), -2097152, true, V(2097151)},
        {"no points and the lowest cost", 0, 0, -2097152, true, V(2097151)},
        {"the least points and the lowest cost", -2097152, V(-2097152), -2097152, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const var move = register_move("strike", c.cost);
        const int runs_before = engine.runs_of("strike");
        EXPECT_EQ(use(c.points_raw, move), c.left);
        EXPECT_EQ(engine.runs_of("strike") - runs_before, c.runs ? 1 : 0);
    }
}

TEST_F(moves, TheActionRunsBeforeUseReturnsAndMayCallBackIntoThePlugIn) {
    std::vector<std::string> order;
    var inner_left = -1;
    var inner_id = -1;
    engine.define_function("combo", [&] {
        order.push_back("action");
        // Register another move and use it from inside the first one.
        inner_id = register_move("strike", 1);
        inner_left = call("move_use", V(1), inner_id);
    });
    const var move = register_move("combo", 2);
    const var left = use(V(10), move);
    order.push_back("returned");
    EXPECT_EQ(left, V(8));
    EXPECT_EQ(order, (std::vector<std::string>{"action", "returned"}));
    EXPECT_EQ(inner_id, V(1));
    EXPECT_EQ(inner_left, 0);
    EXPECT_EQ(engine.runs_of("strike"), 1);
    // The outer move's record is intact after the nested registration.
    EXPECT_EQ(use(V(2), move), 0);
    EXPECT_EQ(engine.runs_of("combo"), 2);
}

TEST_F(moves, ANewMoveHasNoEffect) {
    const var move = register_move("strike", 0);
    call("move_effect_function", move);
    EXPECT_EQ(engine.runs_of("burn"), 0);
}

TEST_F(moves, EffectsRunAndASecondSetEffectReplacesTheFirst) {
    const var move = register_move("strike", 0);
    call("move_set_effect", move, arg(engine.make_string("burn")));
    call("move_effect_function", move);
    EXPECT_EQ(engine.runs_of("burn"), 1);
    call("move_set_effect", move, arg(engine.make_string("freeze")));
    call("move_effect_function", move);
    EXPECT_EQ(engine.runs_of("burn"), 1);
    EXPECT_EQ(engine.runs_of("freeze"), 1);
    // An effect name that names no script function silently replaces both:
    // nothing runs, and no call goes through a null handle (the fixture
    // fails on any call the engine would reject).
    call("move_set_effect", move, arg(engine.make_string("no_such_effect")));
    call("move_effect_function", move);
    EXPECT_EQ(engine.runs_of("freeze"), 1);
    EXPECT_EQ(engine.runs_of("strike"), 0);
}

// Chosen behaviour for bad input: no access outside the table, no call
// through a null handle.
TEST_F(moves, TheTableHolds512MovesAndRefusesMore) {
    for (int i = 0; i < 512; ++i) ASSERT_EQ(register_move("strike", i), V(i));
    EXPECT_EQ(register_move("burn", 1), V(-1));
    // The last record kept its own cost.
    EXPECT_EQ(use(V(600), V(511)), V(89));
}

TEST_F(moves, IdsOutsideTheTableRunNothingAndChangeNothing) {
    const var move = register_move("strike", 3);
    for (var id : {V(-1), V(512), V(100000)}) {
        SCOPED_TRACE(id);
        call("move_set_effect", id, arg(engine.make_string("burn")));
        call("move_effect_function", id);
        call("move_set_magnitude", id, V(9));
        call("move_set_mastery", id, V(1), V(2));
        EXPECT_EQ(use(V(4), id), V(4));  // an empty move costs 0 and runs nothing
    }
    EXPECT_EQ(engine.runs_of("burn"), 0);
    EXPECT_EQ(engine.runs_of("strike"), 0);
    EXPECT_EQ(use(V(3), move), 0);
    EXPECT_EQ(engine.runs_of("strike"), 1);
}

TEST_F(moves, AnUnregisteredIdInsideTheTableRunsNothing) {
    register_move("strike", 1);
    EXPECT_EQ(use(V(5), V(7)), V(5));
    call("move_effect_function", V(7));
    EXPECT_EQ(engine.runs_of("strike"), 0);
}

TEST_F(moves, AnEngineThatResolvesNoFunctionIsNeverCalled) {
    // Enter the plug-in with a block whose lookup resolves nothing: every
    // engine function is then unbound.
    standin::engine_vars bare = *engine.vars();
    bare.lookup = [](const char*) -> void* { return nullptr; };
    auto entry = reinterpret_cast<int(STANDIN_CDECL*)(standin::engine_vars*)>(
        engine.plugin_export("A6_DLLAPI"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry(&bare), 630);
    error_reports reports(engine);
    EXPECT_EQ(register_move("strike", 1), 0);
    const std::vector<error_report> seen = reports.take();
    ASSERT_EQ(seen.size(), 1u);
    expect_error_report(seen[0], "Nonexisting function binding to move.");
    // Binding again from the engine's own block brings the functions back.
    EXPECT_EQ(engine.enter_plugin(), 630);
    EXPECT_EQ(register_move("strike", 1), 0);
    EXPECT_EQ(use(V(1), 0), 0);
    EXPECT_EQ(engine.runs_of("strike"), 1);
}

}  // namespace
}  // namespace tarnvale_test
