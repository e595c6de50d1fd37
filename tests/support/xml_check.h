// A small well-formedness check for the XML and XHTML-style pages the
// programs write (SVG pictures, the balance report).
#pragma once

#include <cctype>
#include <string>
#include <vector>

namespace tarnvale_test {

// Checks that text is one well-formed XML element (with an optional
// declaration or document type before it): tags nest and close, attributes are name="value",
// text holds no bare '<' or '&'. Returns what is wrong, or "" when all is well.
inline std::string xml_fault(const std::string& text, std::string* root) {
    // Names of the elements entered but not yet closed, innermost last. For <a><b> it holds a, b,
    // and </b> has to come before </a>.
    std::vector<std::string> open;
    std::size_t at = 0;
    bool seen_root = false;
    // Returns the index just past the name starting at from, or from itself when no name character
    // stands there, which the callers use to detect a missing name. The cast matters because
    // isalnum is undefined for negative char values.
    auto name_end = [&](std::size_t from) {
        std::size_t e = from;
        while (e < text.size() && (std::isalnum(static_cast<unsigned char>(text[e])) ||
                                   text[e] == '-' || text[e] == '_' || text[e] == ':'))
            ++e;
        return e;
    };
    while (at < text.size()) {
        if (text[at] != '<') {
            if (text[at] == '&') {
                const std::size_t semi = text.find(';', at);
                // With no semicolon left the entity is empty and fails each comparison below. For
                // "&lt;" at 10, semi is 13 and the four characters 10 to 13 are compared. Only
                // these five names pass, so a numeric reference is reported too.
                const std::string entity =
                    semi == std::string::npos ? "" : text.substr(at, semi - at + 1);
                if (entity != "&lt;" && entity != "&gt;" && entity != "&amp;" &&
                    entity != "&quot;" && entity != "&apos;")
                    return "a bare & at " + std::to_string(at);
            } else if (open.empty() && !std::isspace(static_cast<unsigned char>(text[at]))) {
                return "text outside the root element at " + std::to_string(at);
            }
            // An accepted entity is also passed one character at a time, its remaining letters
            // read as plain text.
            ++at;
            continue;
        }
        if (text.compare(at, 5, "<?xml") == 0) {
            at = text.find("?>", at);
            if (at == std::string::npos) return "an unclosed declaration";
            at += 2;
            continue;
        }
        // Once the root has been seen, a document type falls through to the tag code, where '!' is
        // no name character and so gives a fault.
        if (open.empty() && !seen_root && text.compare(at, 9, "<!DOCTYPE") == 0) {
            at = text.find('>', at);
            if (at == std::string::npos) return "an unclosed document type";
            ++at;
            continue;
        }
        // Has to come before the tag code, and jumps over the whole comment so that any '<' or '&'
        // inside it is not checked.
        if (text.compare(at, 4, "<!--") == 0) {
            at = text.find("-->", at);
            if (at == std::string::npos) return "an unclosed comment";
            at += 3;
            continue;
        }
        const bool closing = text.compare(at, 2, "</") == 0;
        const std::size_t start = at + (closing ? 2 : 1);
        const std::size_t end = name_end(start);
        const std::string name = text.substr(start, end - start);
        if (name.empty()) return "a tag without a name at " + std::to_string(at);
        at = end;
        if (closing) {
            while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
            if (at >= text.size() || text[at] != '>') return "a malformed closing tag </" + name;
            // The empty test guards back(). In <a><b></a> the innermost open name is b, so </a> is
            // refused.
            if (open.empty() || open.back() != name) return "</" + name + "> closes nothing open";
            open.pop_back();
            ++at;
            continue;
        }
        // An empty stack here means a root is starting. The name is stored at once, so the caller
        // has it even if a later fault is returned; root must point to a string.
        if (open.empty()) {
            if (seen_root) return "a second root element <" + name + ">";
            seen_root = true;
            *root = name;
        }
        // Attributes up to > or />.
        for (;;) {
            while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
            if (at >= text.size()) return "an unclosed tag <" + name;
            if (text[at] == '>') {
                open.push_back(name);
                ++at;
                break;
            }
            // A self-closing element never goes on the stack, as no closing tag will follow to
            // take it off.
            if (text.compare(at, 2, "/>") == 0) {
                at += 2;
                break;
            }
            const std::size_t attribute_end = name_end(at);
            // The length test comes before the two lookups that need it. For x="1" at 3,
            // attribute_end is 4, the value starts at 6, value_end is 7 and the scan resumes at 8.
            if (attribute_end == at || attribute_end + 1 >= text.size() ||
                text[attribute_end] != '=' || text[attribute_end + 1] != '"')
                return "a malformed attribute in <" + name;
            const std::size_t value_end = text.find('"', attribute_end + 2);
            if (value_end == std::string::npos) return "an unclosed attribute value in <" + name;
            if (text.substr(attribute_end + 2, value_end - attribute_end - 2).find('<') !=
                std::string::npos)
                return "a '<' in an attribute value of <" + name;
            at = value_end + 1;
        }
    }
    if (!open.empty()) return "<" + open.back() + "> is never closed";
    // Reached by empty text, or by one holding just whitespace, a declaration or comments.
    if (!seen_root) return "no element at all";
    return "";
}

}  // namespace tarnvale_test
