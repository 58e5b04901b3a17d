#pragma once

// The data formats written from a tree of JSON values: YAML, an element tree of XML, and the
// tree without nulls for property lists. Pure functions; maps are written in ascending key order
// (by Unicode scalar values) at every level.

#include <nlohmann/json.hpp>

#include <string>

namespace pellora::FileConverter {

// The value as YAML at `depth` (two spaces a level). A non-empty map or list starts with a line
// break; an empty one is " {}" or " []" and a line break; a scalar at depth > 0 has a space before
// it. The caller trims the line breaks around the top-level text.
std::string yaml(const nlohmann::json& value, int depth);

// A scalar or a key as YAML: null, true, false and numbers as they are; a text plain when it is
// only letters, digits and _ . / - and spaces and can't be read as anything else, otherwise as a
// JSON string literal.
std::string yamlScalar(const nlohmann::json& value);

// The value as XML elements named `name` (cleaned to letters, digits, _ . -, starting with a
// letter or _), one a line, indented two spaces a level: a map holds one element per key, a list
// is a run of sibling elements (named "item" under "root"), any other value is the element's
// text. Text escapes & and <, and ">" after "]]"; characters XML can't carry are left out and a
// carriage return is written as a character reference, so a parser reads back the same text.
std::string xml(const nlohmann::json& value, const std::string& name, int depth);

// The most containers (maps and lists) nested along one path of the value: 0 for a scalar, 1 for
// a flat list. Never recursive, so any depth can be measured.
int nesting(const nlohmann::json& value);

// The deepest nesting the conversions write; deeper data is refused before anything is written.
constexpr int kMaxNesting = 512;

// The value with null members of maps and null elements of lists removed at every depth; any
// other value (a null at the top included) unchanged.
nlohmann::json stripNulls(const nlohmann::json& value);

}  // namespace pellora::FileConverter
