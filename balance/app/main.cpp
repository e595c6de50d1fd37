// tarnvale-balance: every roll of every matchup of a roster, with the exact
// odds that follow, worked out by the plug-in's own rules.
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "app/audit_command.h"
#include "app/compare_command.h"
#include "app/diff_command.h"
#include "app/output_file.h"
#include "app/run_words.h"
#include "app/script_command.h"
#include "app/serve_command.h"
#include "app/terminal_text.h"
#include "read/platform.h"

using namespace tarnvale_balance;

int main(int argc, char** argv) {
    utf8_command_line words(argc, argv);
    argc = words.argc();
    argv = words.argv();
#ifdef _WIN32
    // The same bytes as on Linux: no "\r" before each "\n".
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    const terminal_streams shown;
    fail_writes_to_closed_pipes();
    if (argc > 1 && std::string(argv[1]) == "audit") return audit_command(argc - 1, argv + 1);
    if (argc > 1 && std::string(argv[1]) == "diff") return diff_command(argc - 1, argv + 1);
    if (argc > 1 && std::string(argv[1]) == "compare") return compare_command(argc - 1, argv + 1);
    if (argc > 1 && std::string(argv[1]) == "script") return script_command(argc - 1, argv + 1);
    if (argc > 1 && std::string(argv[1]) == "serve") return serve_command(argc - 1, argv + 1);
    return run_words(argc, argv, {});
}
