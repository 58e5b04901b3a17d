#include "dashboard/Favorites.h"

#include "core/Settings.h"

#include <memory>

namespace pellora {

namespace {
std::unique_ptr<Favorites>& sharedSlot() {
    static std::unique_ptr<Favorites> s;
    return s;
}
}  // namespace

Favorites::Favorites() : m_items(Settings::shared().favorites()) {}

Favorites& Favorites::shared() {
    auto& s = sharedSlot();
    if (!s) s = std::make_unique<Favorites>();
    return *s;
}

void Favorites::resetShared() { sharedSlot().reset(); }

void Favorites::setItems(std::vector<FavoritePlaylist> items) {
    m_items = std::move(items);
    // Observers first, then the stored copy, so the stored list is always the last one shown.
    emit itemsChanged();
    Settings::shared().setFavorites(m_items);
}

void Favorites::append(FavoritePlaylist record) {
    auto items = m_items;
    items.push_back(std::move(record));
    setItems(std::move(items));
}

}  // namespace pellora
