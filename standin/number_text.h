// The script's numbers: decimals as the vars the plug-in receives, and vars
// back as exact decimals.
#pragma once

#include <string>

#include "standin/records.h"

namespace standin {

// A number of the script as the var the plug-in receives: value * 1024,
// truncated toward zero. False for anything but a decimal with at most ten
// digits after the point inside the var's range.
bool parse_var(const std::string& text, var* raw);
// A var as an exact decimal: "149", "-0.5", "0.0009765625".
std::string format_var(var raw);

}  // namespace standin
