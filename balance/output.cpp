#include "output.h"

#include <algorithm>
#include <cmath>

namespace tarnvale_balance {

using namespace brannock;

std::string level_name(const character& c) {
    return c.name + " (" + c.level.text + ")";
}

std::string damage_text(int damage) {
    return std::to_string(damage) + (saturated(damage) ? " (saturated)" : "");
}

namespace {

std::string hits_text(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " hit" : " hits");
}

// A double exactly, as the fraction of whole numbers it is.
cpp_rational exact(double x) {
    int exponent = 0;
    const double fraction = std::frexp(x, &exponent);
    const auto mantissa = static_cast<std::int64_t>(std::ldexp(fraction, 53));
    cpp_rational value(mantissa);
    exponent -= 53;
    const cpp_int power =
        boost::multiprecision::pow(cpp_int(2), static_cast<unsigned>(std::abs(exponent)));
    if (exponent >= 0) return value * power;
    return value / power;
}

// The columns a name takes on a terminal: one per UTF-8 character.
std::size_t columns(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}
std::string pad_left(const std::string& s, std::size_t width) {
    return std::string(width > columns(s) ? width - columns(s) : 0, ' ') + s;
}
std::string pad_right(const std::string& s, std::size_t width) {
    return s + std::string(width > columns(s) ? width - columns(s) : 0, ' ');
}

}  // namespace

std::vector<std::string> table_header() {
    return {"attacker", "defender", "move",   "weapon",    "damage",
            "mean",     "critical", "max HP", "knock-out", "hits to 50%"};
}

std::vector<std::string> table_row(const roster& r, const matchup_view& v) {
    const matchup_odds& o = v.odds;
    return {level_name(r.characters[v.m.attacker]),
            level_name(r.characters[v.m.defender]),
            r.moves[v.m.move].name,
            r.weapons[v.m.weapon].name,
            o.damage_min == o.damage_max
                ? damage_text(o.damage_min)
                : damage_text(o.damage_min) + ".." + damage_text(o.damage_max),
            decimal_text(o.mean, 2),
            percent_text(o.critical),
            std::to_string(o.defender_max_hp),
            knock_out_text(o),
            hits_to_half_text(o.half)};
}

namespace {

// Names and words to the left, numbers to the right.
bool right_aligned(std::size_t column) {
    return column >= 5 && column <= 7;
}

std::string json_string(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            static const char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

}  // namespace

std::string knock_out_text(const matchup_odds& odds) {
    for (std::size_t n = 1; n <= odds.ko.size(); ++n) {
        const cpp_rational& chance = odds.ko[n - 1];
        if (chance == 1) return "guaranteed in " + hits_text(n);
        if (chance != 0) return hits_text(n) + ": " + percent_text(chance);
    }
    return "none in " + hits_text(odds.ko.size());
}

std::string hits_to_half_text(const hits_to_half& half) {
    if (!half.decided) return "not worked out";
    if (half.hits > 0) return std::to_string(half.hits);
    return half.no_damage ? "never (no roll does damage)" : "never";
}

void write_table(std::ostream& out, const roster& r, const std::vector<matchup_view>& views) {
    std::vector<std::vector<std::string>> rows{table_header()};
    for (const matchup_view& v : views) rows.push_back(table_row(r, v));
    std::vector<std::size_t> width(rows[0].size(), 0);
    for (const auto& row : rows)
        for (std::size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], columns(row[c]));
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c) line += "  ";
            line += right_aligned(c)      ? pad_left(row[c], width[c])
                    : c + 1 == row.size() ? row[c]
                                          : pad_right(row[c], width[c]);
        }
        out << line << '\n';
    }
}

void write_rolls(std::ostream& out, const roster& r, const matchup_view& v) {
    const character& a = r.characters[v.m.attacker];
    const character& d = r.characters[v.m.defender];
    out << '\n'
        << level_name(a) << " -> " << level_name(d) << ", " << r.moves[v.m.move].name << ", "
        << r.weapons[v.m.weapon].name << ": every roll\n";
    out << "roll  weight    factor  critical  damage\n";
    attack_result prepared = prepare_attack(attack_of(r, v.m, 0));
    for (int k = 0; k < roll_count; ++k) {
        attack_result rolled = prepared;
        finish_attack(rolled, k);
        out << pad_left(std::to_string(k), 4) << "  " << roll_weight(k) << "/" << draw_count << "  "
            << pad_left(decimal_text(exact(rolled.final_factor), 4), 6) << "  "
            << pad_right(v.rolls[k].critical ? "yes" : "no", 8) << "  "
            << pad_left(damage_text(v.rolls[k].damage), 6) << '\n';
    }
    out << "damage  critical  chance\n";
    for (const outcome& o : v.odds.outcomes)
        out << pad_left(damage_text(o.damage), 6) << "  " << pad_right(o.critical ? "yes" : "no", 8)
            << "  " << fraction_text(cpp_rational(o.weight, draw_count)) << " ("
            << percent_text(cpp_rational(o.weight, draw_count)) << ")\n";
}

void write_knock_out(std::ostream& out, const roster& r, const matchup_view& v) {
    out << '\n'
        << level_name(r.characters[v.m.attacker]) << " -> "
        << level_name(r.characters[v.m.defender]) << ", " << r.moves[v.m.move].name << ", "
        << r.weapons[v.m.weapon].name << ": knock-out of max HP " << v.odds.defender_max_hp
        << " within n hits, each an independent roll\n";
    out << "hits  chance\n";
    for (std::size_t n = 1; n <= v.odds.ko.size(); ++n) {
        const cpp_rational& chance = v.odds.ko[n - 1];
        out << pad_left(std::to_string(n), 4) << "  " << percent_text(chance);
        if (chance != 0 && chance != 1) out << " (" << fraction_text(chance) << ")";
        out << '\n';
    }
}

void write_sequence(std::ostream& out, const roster& r, const matchup_view& v) {
    out << '\n'
        << level_name(r.characters[v.m.attacker]) << " -> "
        << level_name(r.characters[v.m.defender]) << ", " << r.moves[v.m.move].name << ", "
        << r.weapons[v.m.weapon].name << ": the first attacks of a new game\n";
    out << "attack   draw  roll  damage  critical\n";
    for (std::size_t i = 0; i < v.sequence.size(); ++i) {
        const attack_in_sequence& s = v.sequence[i];
        out << pad_left(std::to_string(i + 1), 6) << "  " << pad_left(std::to_string(s.draw), 5)
            << "  " << pad_left(std::to_string(s.roll), 4) << "  "
            << pad_left(damage_text(s.damage), 6) << "  " << (s.critical ? "yes" : "no") << '\n';
    }
}

void write_json(std::ostream& out, const roster& r, const std::vector<matchup_view>& views,
                bool rolls, bool sequence) {
    out << "{\"roster\": " << json_string(r.file) << ", \"matchups\": [";
    for (std::size_t i = 0; i < views.size(); ++i) {
        const matchup_view& v = views[i];
        const matchup_odds& o = v.odds;
        const character& a = r.characters[v.m.attacker];
        const character& d = r.characters[v.m.defender];
        out << (i ? ",\n  " : "\n  ") << "{\"attacker\": " << json_string(a.name)
            << ", \"attacker_level\": " << a.level.text << ", \"defender\": " << json_string(d.name)
            << ", \"defender_level\": " << d.level.text
            << ", \"move\": " << json_string(r.moves[v.m.move].name)
            << ", \"weapon\": " << json_string(r.weapons[v.m.weapon].name)
            << ", \"defender_max_hp\": " << o.defender_max_hp
            << ", \"damage_min\": " << o.damage_min << ", \"damage_max\": " << o.damage_max
            << ", \"mean\": \"" << fraction_text(o.mean) << "\", \"critical\": \""
            << fraction_text(o.critical) << "\",\n   \"outcomes\": [";
        for (std::size_t j = 0; j < o.outcomes.size(); ++j)
            out << (j ? ", " : "") << "{\"damage\": " << o.outcomes[j].damage
                << ", \"critical\": " << (o.outcomes[j].critical ? "true" : "false")
                << ", \"chance\": \""
                << fraction_text(cpp_rational(o.outcomes[j].weight, draw_count)) << "\"}";
        out << "],\n   \"ko\": [";
        for (std::size_t n = 1; n <= o.ko.size(); ++n)
            out << (n > 1 ? ", " : "") << "{\"hits\": " << n << ", \"chance\": \""
                << fraction_text(o.ko[n - 1]) << "\"}";
        out << "], \"hits_to_half\": "
            << (o.half.hits > 0 ? std::to_string(o.half.hits) : std::string("null"));
        if (rolls) {
            out << ",\n   \"rolls\": [";
            for (int k = 0; k < roll_count; ++k)
                out << (k ? ", " : "") << "{\"roll\": " << k << ", \"weight\": \""
                    << fraction_text(cpp_rational(roll_weight(k), draw_count))
                    << "\", \"damage\": " << v.rolls[k].damage
                    << ", \"critical\": " << (v.rolls[k].critical ? "true" : "false") << "}";
            out << "]";
        }
        if (sequence) {
            out << ",\n   \"sequence\": [";
            for (std::size_t j = 0; j < v.sequence.size(); ++j) {
                const attack_in_sequence& s = v.sequence[j];
                out << (j ? ", " : "") << "{\"attack\": " << j + 1 << ", \"draw\": " << s.draw
                    << ", \"roll\": " << s.roll << ", \"damage\": " << s.damage
                    << ", \"critical\": " << (s.critical ? "true" : "false") << "}";
            }
            out << "]";
        }
        out << "}";
    }
    out << (views.empty() ? "]}\n" : "\n]}\n");
}

}  // namespace tarnvale_balance
