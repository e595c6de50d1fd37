/*
 * Pairs a script's recorded entries with a roster's by position and lists where they disagree. One
 * template walks the two vectors of a kind, and a lambda for that kind returns the keys whose
 * values differ. The three calls append to one shared list, so their sequence fixes the order of
 * the result.
 */
#include "compute/registrations.h"

#include <algorithm>

namespace tarnvale_balance {
namespace {

using difference = registration_difference;

// The entries of one kind paired by their place in registration order.
template <class Entry, class Compare>
void pair_entries(entry_kind kind, const std::vector<Entry>& script,
                  const std::vector<Entry>& designed, Compare&& compare,
                  std::vector<difference>& found) {
    // The shorter length bounds the pairs, so at most one of the two later loops runs. With 3
    // script entries and 5 designed, places 0 to 2 are compared, and 3 and 4 are reported as
    // roster_only with an empty key. An entry inserted midway shifts every pair after it, for
    // names play no part in the pairing.
    const std::size_t paired = std::min(script.size(), designed.size());
    for (std::size_t i = 0; i < paired; ++i)
        for (const std::string& key : compare(i, script[i], designed[i]))
            found.push_back({kind, i, difference::presence::both, key});
    for (std::size_t i = paired; i < script.size(); ++i)
        found.push_back({kind, i, difference::presence::script_only});
    for (std::size_t i = paired; i < designed.size(); ++i)
        found.push_back({kind, i, difference::presence::roster_only});
}

}  // namespace

std::vector<registration_difference> compare_registrations(const script_registrations& s,
                                                           const roster& r) {
    std::vector<difference> found;
    const roster& n = s.numbers;
    pair_entries(
        entry_kind::character, n.characters, r.characters,
        [&](std::size_t i, const character& a, const character& b) {
            std::vector<std::string> keys;
            // The flags sit in a vector apart from the numbers; where it is shorter, the character
            // counts as used, so its level is still compared.
            const bool used = i < s.characters.size() ? s.characters[i].level_used : true;
            if (used && a.level.value != b.level.value) keys.push_back("level");
            const brannock::character_record &x = a.record, &y = b.record;
            const std::pair<const char*, bool> stats[] = {
                {"base1", x.base1 != y.base1}, {"endurance", x.endurance != y.endurance},
                {"base3", x.base3 != y.base3}, {"speed", x.speed != y.speed},
                {"base5", x.base5 != y.base5}, {"base6", x.base6 != y.base6}};
            for (const auto& [key, differs] : stats)
                if (differs) keys.push_back(key);
            return keys;
        },
        found);
    pair_entries(
        entry_kind::weapon, n.weapons, r.weapons,
        [](std::size_t, const weapon& a, const weapon& b) {
            std::vector<std::string> keys;
            // The test is one-sided: a file the roster gives and the script lacks is still a
            // difference.
            if (!b.file.empty() && a.file != b.file) keys.push_back("file");
            if (a.magnitude != b.magnitude) keys.push_back("magnitude");
            return keys;
        },
        found);
    pair_entries(
        entry_kind::move, n.moves, r.moves,
        [](std::size_t, const move& a, const move& b) {
            std::vector<std::string> keys;
            // The array's order is the order of the reported keys. Both mastery bounds share one
            // key, so 10 to 20 against 15 to 25 yields a single "mastery".
            const std::pair<const char*, bool> values[] = {
                {"name", a.name != b.name},
                {"action", !b.action.empty() && a.action != b.action},
                {"type", a.type != b.type},
                {"cost", a.cost != b.cost},
                {"magnitude", a.magnitude != b.magnitude},
                {"mastery", a.mastery_min != b.mastery_min || a.mastery_max != b.mastery_max},
                {"effect", !b.effect.empty() && a.effect != b.effect}};
            for (const auto& [key, differs] : values)
                if (differs) keys.push_back(key);
            return keys;
        },
        found);
    return found;
}

}  // namespace tarnvale_balance
