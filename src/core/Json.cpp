#include "core/Json.h"

#include <QByteArray>

#include <cmath>

namespace pellora::json {

std::optional<Json> parse(const QByteArray& bytes) {
    Json j = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    return j;
}

std::optional<Json> parse(const std::string& text) {
    Json j = Json::parse(text, nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    return j;
}

void requireObject(const Json& j, const char* what) {
    if (!j.is_object()) throw DecodeError(std::string(what) + " is not an object");
}

const Json* member(const Json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return nullptr;
    return &*it;
}

QString asString(const Json& v, const char* what) {
    if (!v.is_string()) throw DecodeError(std::string(what) + " is not a string");
    return qs(v.get<std::string>());
}

std::int64_t asInt(const Json& v, const char* what) {
    // Unsigned first: is_number_integer() holds for unsigned numbers too, which would wrap.
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(u);
    } else if (v.is_number_integer()) {
        return v.get<std::int64_t>();
    }
    if (v.is_number_float()) {
        // An integral value written with a fraction part (8080.0) still reads as an integer.
        double d = v.get<double>();
        if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.2e18) return static_cast<std::int64_t>(d);
    }
    throw DecodeError(std::string(what) + " is not an integer");
}

bool asBool(const Json& v, const char* what) {
    if (!v.is_boolean()) throw DecodeError(std::string(what) + " is not a Boolean");
    return v.get<bool>();
}

std::optional<QString> optString(const Json& obj, const char* key) {
    const Json* v = member(obj, key);
    if (!v) return std::nullopt;
    return asString(*v, key);
}

QString reqString(const Json& obj, const char* key) {
    auto s = optString(obj, key);
    if (!s) throw DecodeError(std::string("\"") + key + "\" is missing");
    return *s;
}

std::optional<bool> optBool(const Json& obj, const char* key) {
    const Json* v = member(obj, key);
    if (!v) return std::nullopt;
    return asBool(*v, key);
}

std::optional<std::int64_t> optInt(const Json& obj, const char* key) {
    const Json* v = member(obj, key);
    if (!v) return std::nullopt;
    return asInt(*v, key);
}

std::optional<double> optNumber(const Json& obj, const char* key) {
    const Json* v = member(obj, key);
    if (!v) return std::nullopt;
    if (!v->is_number()) throw DecodeError(std::string(key) + " is not a number");
    return v->get<double>();
}

QStringList toStringList(const std::vector<QString>& v) { return QStringList(v.begin(), v.end()); }

}  // namespace pellora::json
