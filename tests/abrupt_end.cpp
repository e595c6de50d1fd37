// Fights one attack with the damage log open, then ends the process at once,
// the way a crash or a killed game would: no library unload, no runtime
// clean-up. The damage test then reads what reached log.txt.
#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>

#include <csignal>
#endif

#include "standin/engine.h"

namespace {
standin::var V(int n) {
    return n * 1024;
}
}  // namespace

int main() {
    standin::engine engine;
    if (!engine.load_plugin(standin::program_folder() + standin::plugin_file_name())) {
        std::fprintf(stderr, "%s\n", engine.error().c_str());
        return 2;
    }
    engine.define_function("strike", [] {});
    engine.call("stat_register_a", V(10), V(12), V(8));
    const standin::var hero = engine.call("stat_register_b", V(6), V(14), V(9));
    standin::engine_entity* attacker = engine.make_entity(hero, V(5));
    standin::engine_entity* defender = engine.make_entity(hero, V(5));
    const standin::var weapon =
        engine.call("weapon_register", standin::arg(engine.make_string("sword.mdl")), V(10));
    const standin::var move = engine.call("move_register", standin::arg(engine.make_string("Cut")),
                                          standin::arg(engine.make_string("strike")), 0, 0);
    engine.call("move_set_magnitude", move, V(3));
    engine.call("move_set_mastery", move, V(80), V(120));
    engine.call("log_open");
    engine.call("weapon_damage", standin::arg(defender), standin::arg(attacker), move, weapon);
#if defined(_WIN32)
    TerminateProcess(GetCurrentProcess(), 3);
#else
    kill(getpid(), SIGKILL);
#endif
    return 1;
}
