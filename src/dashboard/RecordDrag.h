#pragma once

#include "core/FavoritePlaylist.h"

#include <QImage>
#include <QPointF>

namespace pellora {

// A record being dragged out of the library: the record, the sleeve's cover at the last move (for
// the disc drawn under the pointer) and the pointer in the dashboard's points.
struct RecordDrag {
    FavoritePlaylist record;
    QImage artwork;
    QPointF point;

    bool operator==(const RecordDrag& o) const {
        return record == o.record && artwork.cacheKey() == o.artwork.cacheKey() && point == o.point;
    }
};

}  // namespace pellora
