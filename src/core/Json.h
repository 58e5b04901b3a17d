#pragma once

// Small helpers over nlohmann-json: QString at the edges, and strict field reads in the manner of
// the standard decoders (exact keys, unknown keys ignored, null counts as absent, any type mismatch
// fails the whole document by throwing DecodeError).

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pellora::json {

using Json = nlohmann::json;

struct DecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline QString qs(const std::string& s) { return QString::fromStdString(s); }
inline std::string str(const QString& s) { return s.toStdString(); }

// Parses UTF-8 text; nullopt when it is not JSON.
std::optional<Json> parse(const QByteArray& bytes);
std::optional<Json> parse(const std::string& text);

void requireObject(const Json& j, const char* what = "value");

// The member, or nullptr when it is absent or null.
const Json* member(const Json& obj, const char* key);

std::optional<QString> optString(const Json& obj, const char* key);
QString reqString(const Json& obj, const char* key);
std::optional<bool> optBool(const Json& obj, const char* key);
std::optional<std::int64_t> optInt(const Json& obj, const char* key);
std::optional<double> optNumber(const Json& obj, const char* key);

QString asString(const Json& v, const char* what);
std::int64_t asInt(const Json& v, const char* what);
bool asBool(const Json& v, const char* what);

// An array member whose elements each decode through `element`; absent or null is nullopt.
template <typename T, typename F>
std::optional<std::vector<T>> optArray(const Json& obj, const char* key, F&& element) {
    const Json* v = member(obj, key);
    if (!v) return std::nullopt;
    if (!v->is_array()) throw DecodeError(std::string("\"") + key + "\" is not an array");
    std::vector<T> out;
    out.reserve(v->size());
    for (const auto& e : *v) out.push_back(element(e));
    return out;
}

template <typename T, typename F>
std::vector<T> reqArray(const Json& obj, const char* key, F&& element) {
    auto a = optArray<T>(obj, key, std::forward<F>(element));
    if (!a) throw DecodeError(std::string("\"") + key + "\" is missing");
    return *a;
}

QStringList toStringList(const std::vector<QString>& v);

}  // namespace pellora::json
