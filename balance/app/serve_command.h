// tarnvale-balance serve ROSTER: the live balance page on the loopback
// address, and the API it uses, whose answers are the command line's own
// (balance/README.md documents both).
//
// /api/run and /api/report carry out the words their query stands for
// through run_words (app/run_words.h), the program's own reading of its
// command line, on the roster as last read without errors; /api/roster
// gives its entries' numbers for the page's inputs; /api/save writes
// changes into the file in place. The file is looked at every 200 ms.
#pragma once

namespace tarnvale_balance {

// The exit status: 0 when ended by Ctrl-C (SIGINT or SIGTERM), 2 when the
// roster or the command line cannot be taken or the port not listened on.
int serve_command(int argc, char** argv);

}  // namespace tarnvale_balance
