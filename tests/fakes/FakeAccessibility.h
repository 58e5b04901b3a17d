#pragma once

#include "platform/Accessibility.h"

#include <QRectF>
#include <QStringList>

#include <atomic>
#include <map>
#include <mutex>

namespace pellora::fakes {

// An element whose attributes the test writes; it records what was written to it and performed.
class FakeElement final : public platform::AXElement {
public:
    FakeElement() = default;
    FakeElement(std::initializer_list<std::pair<const QString, platform::AXValue>> attributes) : values(attributes) {}

    std::optional<platform::AXValue> attribute(const QString& name) override {
        std::lock_guard lock(m_mutex);
        ++reads;
        const auto it = values.find(name);
        if (it == values.end()) return std::nullopt;
        return it->second;
    }
    bool setAttribute(const QString& name, const platform::AXValue& value) override {
        std::lock_guard lock(m_mutex);
        written.append(name);
        if (!writable.contains(name)) return false;
        values[name] = value;
        return true;
    }
    bool perform(const QString& action) override {
        std::lock_guard lock(m_mutex);
        performed.append(action);
        return actions.contains(action);
    }
    void setMessagingTimeout(double seconds) override { timeout = seconds; }

    // Adds a child to "AXChildren" and returns it.
    std::shared_ptr<FakeElement> add(std::shared_ptr<FakeElement> child) {
        auto& list = values[QStringLiteral("AXChildren")];
        if (!std::holds_alternative<std::vector<platform::AXElementRef>>(list)) list = std::vector<platform::AXElementRef>{};
        std::get<std::vector<platform::AXElementRef>>(list).push_back(child);
        return child;
    }

    std::map<QString, platform::AXValue> values;
    QStringList writable;  // attributes that accept a write
    QStringList actions;   // actions that succeed
    QStringList written, performed;
    double timeout = 0;
    int reads = 0;

private:
    std::mutex m_mutex;
};

// Builds an element with a role, a title and a frame from its top-left corner and size.
inline std::shared_ptr<FakeElement> fakeElement(const QString& role, const QString& title = {},
                                                std::optional<QRectF> frame = std::nullopt) {
    auto el = std::make_shared<FakeElement>();
    el->values[QStringLiteral("AXRole")] = role;
    if (!title.isNull()) el->values[QStringLiteral("AXTitle")] = title;
    if (frame) {
        el->values[QStringLiteral("AXPosition")] = frame->topLeft();
        el->values[QStringLiteral("AXSize")] = frame->size();
    }
    return el;
}

// Accessibility with applications the test puts in by process id.
class FakeAccessibility final : public platform::Accessibility {
public:
    bool isTrusted() override { return trusted; }
    // Asking grants the trust unless the test refuses it.
    bool requestTrust() override {
        ++trustRequests;
        if (grantsTrust) trusted = true;
        return trusted;
    }
    platform::AXElementRef application(qint64 pid) override {
        std::lock_guard lock(m_mutex);
        auto& app = apps[pid];
        if (!app) app = std::make_shared<FakeElement>();
        return app;
    }

    std::atomic<bool> trusted = true;
    std::atomic<bool> grantsTrust = true;
    std::atomic<int> trustRequests = 0;
    std::map<qint64, std::shared_ptr<FakeElement>> apps;

private:
    std::mutex m_mutex;
};

}  // namespace pellora::fakes
