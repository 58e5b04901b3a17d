#include "convert/DataWriters.h"

#include "convert/Tables.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <locale.h>

namespace pellora::FileConverter {

namespace {

bool isPlainCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '/' || c == ' ' || c == '-';
}

// Whether strtod in the C locale reads the whole text.
bool readsAsNumber(const std::string& text) {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    if (text.empty() || text.front() == ' ') return false;
    char* end = nullptr;
    strtod_l(text.c_str(), &end, c);
    return end == text.c_str() + text.size();
}

bool needsQuotes(const std::string& text) {
    if (text.empty()) return true;
    if (!std::all_of(text.begin(), text.end(), isPlainCharacter)) return true;
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* word : {"true", "false", "null", "yes", "no", "~"})
        if (lower == word) return true;
    if (readsAsNumber(text)) return true;
    return text.front() == ' ' || text.back() == ' ' || text.front() == '-';
}

std::string cleanName(const std::string& name) {
    std::string clean;
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = name[i];
        if (c >= 0x80) {
            // One "_" for a whole UTF-8 sequence, so one character gives one underscore.
            if ((c & 0xC0) == 0xC0 || i == 0 || (static_cast<unsigned char>(name[i - 1]) & 0x80) == 0) clean += '_';
            continue;
        }
        clean += std::isalnum(c) || c == '_' || c == '.' || c == '-' ? char(c) : '_';
    }
    if (clean.empty() || !(std::isalpha(static_cast<unsigned char>(clean.front())) || clean.front() == '_'))
        clean.insert(clean.begin(), '_');
    return clean;
}

// Decodes one UTF-8 sequence at i (advancing i); 0xFFFD for a broken one.
char32_t nextScalar(const std::string& s, size_t& i) {
    const unsigned char c = s[i++];
    if (c < 0x80) return c;
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (more < 0) return 0xFFFD;
    char32_t cp = c & (0x3F >> more);
    for (; more > 0; --more) {
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    return cp;
}

bool xmlCarries(char32_t cp) {
    if (cp < 0x20) return cp == 0x9 || cp == 0xA || cp == 0xD;
    return !(cp >= 0xD800 && cp <= 0xDFFF) && cp != 0xFFFE && cp != 0xFFFF;
}

std::string xmlEscaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t start = i;
        const char32_t cp = nextScalar(text, i);
        if (!xmlCarries(cp)) continue;
        if (cp == '&') {
            out += "&amp;";
        } else if (cp == '<') {
            out += "&lt;";
        } else if (cp == '>' && out.size() >= 2 && out.compare(out.size() - 2, 2, "]]") == 0) {
            out += "&gt;";  // "]]>" may not stand in text
        } else if (cp == '\r') {
            out += "&#13;";  // a parser would read a bare one as a line feed
        } else {
            out.append(text, start, i - start);
        }
    }
    return out;
}

}  // namespace

std::string yamlScalar(const nlohmann::json& value) {
    if (value.is_null()) return "null";
    if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
    if (value.is_number()) return numberText(value);
    const std::string text = value.is_string() ? value.get<std::string>() : compactJson(value);
    return needsQuotes(text) ? compactJson(nlohmann::json(text)) : text;
}

namespace {

// Each writer appends to one text, so the work is linear in what is written; the recursion is
// only as deep as the value, which the conversions have bounded (kMaxNesting).

// `afterDash`: the value follows "- " on its list's line, so it starts without a line break and
// its first line without indentation.
void appendYaml(std::string& out, const nlohmann::json& value, int depth, bool afterDash) {
    const auto indent = [&out, depth, afterDash](bool first) {
        if (!(first && afterDash)) out.append(2 * size_t(depth), ' ');
    };
    if (value.is_object() || value.is_array()) {
        if (value.empty()) {
            out += afterDash ? "" : " ";
            out += value.is_object() ? "{}\n" : "[]\n";
            return;
        }
        if (!afterDash) out += '\n';
        bool first = true;
        if (value.is_object()) {
            for (const auto& [key, member] : value.items()) {
                indent(first);
                first = false;
                out += yamlScalar(nlohmann::json(key));
                if (member.is_structured()) {
                    out += ':';
                    appendYaml(out, member, depth + 1, false);
                } else {
                    out += ": " + yamlScalar(member) + "\n";
                }
            }
            return;
        }
        for (const auto& element : value) {
            indent(first);
            first = false;
            out += "- ";
            if (element.is_structured()) {
                appendYaml(out, element, depth + 1, true);
            } else {
                out += yamlScalar(element) + "\n";
            }
        }
        return;
    }
    if (depth > 0 && !afterDash) out += ' ';
    out += yamlScalar(value) + "\n";
}

void appendXml(std::string& out, const nlohmann::json& value, const std::string& name, int depth) {
    if (value.is_array()) {
        const std::string each = name == "root" ? "item" : name;
        for (const auto& element : value) appendXml(out, element, each, depth);
        return;
    }
    const std::string tag = cleanName(name);
    out.append(2 * size_t(depth), ' ');
    if (value.is_object()) {
        out += "<" + tag + ">\n";
        for (const auto& [key, member] : value.items()) appendXml(out, member, key, depth + 1);
        out.append(2 * size_t(depth), ' ');
        out += "</" + tag + ">\n";
        return;
    }
    out += "<" + tag + ">" + xmlEscaped(scalar(&value).toStdString()) + "</" + tag + ">\n";
}

}  // namespace

std::string yaml(const nlohmann::json& value, int depth) {
    std::string out;
    appendYaml(out, value, depth, false);
    return out;
}

std::string xml(const nlohmann::json& value, const std::string& name, int depth) {
    std::string out;
    appendXml(out, value, name, depth);
    return out;
}

int nesting(const nlohmann::json& value) {
    // Walked with a stack of its own: the value may be far deeper than the limit.
    struct Level {
        const nlohmann::json* container;
        nlohmann::json::const_iterator next;
    };
    if (!value.is_structured()) return 0;
    std::vector<Level> path{{&value, value.cbegin()}};
    int deepest = 1;
    while (!path.empty()) {
        Level& level = path.back();
        if (level.next == level.container->cend()) {
            path.pop_back();
            continue;
        }
        const nlohmann::json& child = *level.next++;
        if (child.is_structured()) {
            path.push_back({&child, child.cbegin()});
            deepest = std::max(deepest, int(path.size()));
        }
    }
    return deepest;
}

nlohmann::json stripNulls(const nlohmann::json& value) {
    if (value.is_object()) {
        nlohmann::json out = nlohmann::json::object();
        for (const auto& [key, member] : value.items())
            if (!member.is_null()) out[key] = stripNulls(member);
        return out;
    }
    if (value.is_array()) {
        nlohmann::json out = nlohmann::json::array();
        for (const auto& element : value)
            if (!element.is_null()) out.push_back(stripNulls(element));
        return out;
    }
    return value;
}

}  // namespace pellora::FileConverter
