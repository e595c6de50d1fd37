// Weapons, through the built plug-in.
#include "support/plugin_fixture.h"

namespace tarnvale_test {
namespace {

using standin::arg;

class weapons : public plugin_test {
  protected:
    // The plug-in returns the pointer as a 32-bit integer, so the address survives only where
    // pointers are that wide. Widening to intptr_t first gives the cast an integer of pointer
    // size.
    char* file_of(var id) {
        return reinterpret_cast<char*>(static_cast<std::intptr_t>(call("weapon_get_file", id)));
    }
};

// Ids are vars, so successive ones lie 1024 apart in raw form: 0, 1024, 2048.
TEST_F(weapons, IdsFollowRegistrationOrder) {
    EXPECT_EQ(call("weapon_register", arg(engine.make_string("sword.mdl")), V(10)), 0);
    EXPECT_EQ(call("weapon_register", arg(engine.make_string("axe.mdl")), V(12)), V(1));
    EXPECT_EQ(call("weapon_register", arg(engine.make_string("bow.mdl")), V(8)), V(2));
}

TEST_F(weapons, TheFileIsTheVeryPointerRegisteredNeverACopy) {
    standin::engine_string* shared = engine.make_string("sword.mdl");
    const var first = call("weapon_register", arg(shared), V(10));
    const var second = call("weapon_register", arg(shared), V(3));
    // EXPECT_EQ on char pointers compares addresses, not text, so an equal copy would fail here.
    EXPECT_EQ(file_of(first), shared->chars);
    EXPECT_EQ(file_of(second), shared->chars);
    // The scripts see the string's current text.
    shared->chars[0] = 'S';
    EXPECT_STREQ(file_of(first), "Sword.mdl");
}

TEST_F(weapons, AnUnregisteredIdHasANullFile) {
    call("weapon_register", arg(engine.make_string("sword.mdl")), V(10));
    // The first id after the single registered one, then the last slot of the table.
    EXPECT_EQ(file_of(V(1)), nullptr);
    EXPECT_EQ(file_of(V(255)), nullptr);
}

// Chosen behaviour for bad input: the table never overflows and a foreign id
// reads as an empty weapon.
TEST_F(weapons, TheTableHolds256WeaponsAndRefusesMore) {
    standin::engine_string* last = nullptr;
    for (int i = 0; i < 256; ++i) {
        last = engine.make_string("w" + std::to_string(i));
        // ASSERT stops at the first wrong id, since the checks below need a full table.
        ASSERT_EQ(call("weapon_register", arg(last), V(i)), V(i));
    }
    EXPECT_EQ(call("weapon_register", arg(engine.make_string("extra")), V(1)), V(-1));
    EXPECT_EQ(file_of(V(255)), last->chars);
    // Just below and just above the range, the largest whole var, and raw -1, a fraction that
    // division toward zero would turn into the valid id 0.
    for (var id : {V(-1), V(256), V(2097151), -1}) EXPECT_EQ(file_of(id), nullptr) << id;
}

}  // namespace
}  // namespace tarnvale_test
