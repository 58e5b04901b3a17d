/*
 * Turns app-wheel slices and their applications into JSON and back; a slice delegates each entry
 * to WheelApp, and malformed input throws.
 */
#include "core/WheelSection.h"

#include "core/Text.h"

namespace pellora {

json::Json WheelApp::toJson() const {
    json::Json j{{"path", json::str(path)}};
    // Without a bundle identifier the key is left out, not written as null.
    if (bundleID) j["bundleID"] = json::str(*bundleID);
    return j;
}

WheelApp WheelApp::fromJson(const json::Json& j) {
    json::requireObject(j, "app");
    return WheelApp{json::reqString(j, "path"), json::optString(j, "bundleID")};
}

json::Json WheelSection::toJson() const {
    // Starts as an array so that an empty slice writes [], not null.
    json::Json apps_ = json::Json::array();
    for (const auto& a : apps) apps_.push_back(a.toJson());
    return json::Json{{"id", json::str(text::uuidText(id))}, {"apps", std::move(apps_)}};
}

WheelSection WheelSection::fromJson(const json::Json& j) {
    json::requireObject(j, "slice");
    auto id = text::parseUuid(json::reqString(j, "id"));
    // Throwing here keeps a bad id from being replaced by the random one a new WheelSection gets.
    if (!id) throw json::DecodeError("\"id\" is not a UUID");
    WheelSection s;
    s.id = *id;
    s.apps = json::reqArray<WheelApp>(j, "apps", [](const json::Json& e) { return WheelApp::fromJson(e); });
    return s;
}

}  // namespace pellora
