/*
 * Lists the screens from Qt, or from a replacement function when one is set. at and noNotchReason
 * both go through all, so a replacement reaches them too.
 */
#include "ui/Screens.h"

#include <QGuiApplication>
#include <QScreen>

namespace pellora::screens {

namespace {

// One function shared by all and setSource, made at first use; empty means Qt's screens.
std::function<std::vector<ScreenInfo>()>& source() {
    static std::function<std::vector<ScreenInfo>()> s;
    return s;
}

}  // namespace

std::vector<ScreenInfo> all() {
    if (source()) return source()();
    std::vector<ScreenInfo> list;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* s : QGuiApplication::screens()) {
        // topInset keeps its 0 here, so noNotchReason finds a notch only in a replacement list.
        ScreenInfo info;
        info.frame = s->geometry();
        info.visibleFrame = s->availableGeometry();
        info.isMain = s == primary;
        list.push_back(info);
    }
    return list;
}

std::optional<ScreenInfo> at(const std::optional<QPoint>& point) {
    const auto list = all();
    if (point)
        for (const auto& s : list)
            if (s.frame.contains(*point)) return s;
    for (const auto& s : list)
        if (s.isMain) return s;
    if (!list.empty()) return list.front();
    return std::nullopt;
}

QString noNotchReason() {
    for (const auto& s : all())
        if (s.topInset > 0) return {};
    return QStringLiteral("No screen here has a notch");
}

void setSource(std::function<std::vector<ScreenInfo>()> s) { source() = std::move(s); }

}  // namespace pellora::screens
