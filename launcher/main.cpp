// tarnvale: the program a player starts. Everything of the game reaches the
// process through the engine (scripts, the brannock plug-in, data), so the
// launcher only opens the engine, runs its frames until it stops and closes
// it. It reads no arguments, environment or settings and detects no failure:
// an engine that cannot start simply stops on its first frame.
#include "launcher/engine.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

void run_engine() {
    engine_open("tarnvale.wdl", nullptr);
    while (engine_frame() != 0) {
    }
    engine_close();
}

}  // namespace

#if defined(_WIN32)
// A windowed program: no console opens when a player starts the game.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    run_engine();
    return 0;
}
#else
int main() {
    run_engine();
    return 0;
}
#endif
