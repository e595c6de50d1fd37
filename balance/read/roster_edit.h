// Saving changes to a roster's numbers into its file in place: the live
// page's save writes what the designer changed without disturbing anything
// else the designer wrote.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "compute/roster.h"
#include "read/roster_file.h"

namespace tarnvale_balance {

// The roster file's text with the changes written into it: each changed
// value's text replaced where the file writes it, and nothing else changed
// (comments, order, layout and line ends stay). A key the file leaves out
// (a move's cost, a fight's rounds or order) is added as "key = value" on a
// line of its own after its table's last key, in the file's line ends, or
// after the last key of an inline table. A mastery's ends are written where
// the range writes them; a word (a fight's order, a character's target, a
// move's type given as one) as a TOML string.
//
// r is the roster parse_roster read from text, without changes; the changes
// are as read_sets gives them. A value a change cannot give is the
// roster_error parse_roster gives for it. The text returned reads back as
// the roster parse_roster gives for text with the changes.
std::string edit_roster_text(std::string_view text, const roster& r,
                             std::span<const roster_change> changes);

}  // namespace tarnvale_balance
