#pragma once

#include "core/FavoritePlaylist.h"

#include <QObject>

#include <vector>

namespace pellora {

// The music library's records in the order they were added, loaded once from the settings and
// saved after every change (after observers heard of it). Main thread only.
class Favorites : public QObject {
    Q_OBJECT
public:
    Favorites();

    static Favorites& shared();
    static void resetShared();

    const std::vector<FavoritePlaylist>& items() const { return m_items; }
    void setItems(std::vector<FavoritePlaylist> items);
    void append(FavoritePlaylist record);

signals:
    void itemsChanged();

private:
    std::vector<FavoritePlaylist> m_items;
};

}  // namespace pellora
