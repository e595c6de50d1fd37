/*
 * Puts a refused exact fight into one sentence for the designer. Both refusal_text overloads go
 * through unshown_text, which chooses the wording by the refusal's kind and mostly ends with the
 * advice of what_would_fit. The pieces are joined raw and shown_name is applied once, to the whole
 * sentence, so a new piece has to be joined before that call.
 */
#include "show/refusal_text.h"

#include "show/matchup_output.h"
#include "show/number_text.h"

namespace tarnvale_balance {

namespace {

// What would fit: as many rounds as fitted before the one that passed,
// with the --set that gives them (a name holding '.', '=' or '"' quoted,
// as a path takes it), or a sample when even the first round passes.
std::string what_would_fit(const exact_refusal& why) {
    const std::string sample = "--sample 100000 gives its odds sampled from 100,000 fights";
    // Zero has to leave here, or the text below would advise a --set with rounds=0.
    if (why.rounds_that_fit == 0)
        return "; even its first round passes it, so no fewer rounds would fit: " + sample;
    // A fight named a.b is written fight."a.b".rounds=1, so that its dot does not read as a step
    // of the path.
    std::string name = why.fight;
    if (name.find_first_of(".=\"") != std::string::npos) {
        std::string quoted;
        for (char c : name) quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
        name = "\"" + quoted + "\"";
    }
    const std::string fit = std::to_string(why.rounds_that_fit);
    return "; " + fit + (why.rounds_that_fit == 1 ? " round" : " rounds") + " would fit (it has " +
           std::to_string(why.rounds) + "): --set fight." + name + ".rounds=" + fit + ", or " +
           sample;
}

std::string budget_text(const exact_refusal& why) {
    return "its memory budget of " + memory_size_text(why.budget) + " (--memory)";
}

std::string unshown_text(const exact_refusal& why) {
    const std::string fight = "the fight '" + why.fight + "'";
    // This kind returns first: its sentence does not call the fight itself too large, and it names
    // no round, budget or fewer rounds.
    if (why.kind == refusal_kind::beside_others)
        return fight + " finds too little room beside the fights worked out with it";
    const std::string too_large = fight + " is too large to work out exactly: ";
    if (why.kind == refusal_kind::memory_ran_out)
        return too_large + "memory ran out in round " + std::to_string(why.round) + " within " +
               budget_text(why) + what_would_fit(why);
    const std::string at_turn =
        "in round " + std::to_string(why.round) + " at " + why.attacker + "'s turn it would ";
    if (why.kind == refusal_kind::states)
        return too_large + at_turn + "reach " + (why.at_least ? "at least " : "") +
               std::to_string(why.states) + " distinct states, past the " +
               std::to_string(why.state_limit) + " it may hold at one step within " +
               budget_text(why) + what_would_fit(why);
    // Whatever kind is not tested above ends here, so a new kind needs its own branch before this
    // line.
    return too_large + at_turn + "hold at least " + std::to_string(why.bytes) +
           " bytes of states (" + std::to_string(why.records_made) + " of " +
           std::to_string(why.made_record_bytes) + " bytes, and the " +
           std::to_string(why.records_from) + " of " + std::to_string(why.from_record_bytes) +
           " bytes it works from), past " + budget_text(why) + what_would_fit(why);
}

}  // namespace

std::string refusal_text(const exact_refusal& why) {
    return shown_name(unshown_text(why));
}

std::string refusal_text(const fight_too_large& e) {
    std::string text;
    for (const std::string& where : e.met_at) text += where + ": ";
    return shown_name(text + unshown_text(e.refusal));
}

std::string error_text(const std::exception& e) {
    // The cast of a pointer gives null for another type of error instead of throwing, and what()
    // then speaks for it.
    if (const auto* refused = dynamic_cast<const fight_too_large*>(&e))
        return refusal_text(*refused);
    return e.what();
}

}  // namespace tarnvale_balance
