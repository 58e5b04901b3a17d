#pragma once

#include "dashboard/RecordDrag.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QScrollArea;

namespace pellora {

class Favorites;
class Sleeve;
class DashboardButton;

// The music library on the dashboard: "Library", a field for a Spotify or YouTube Music link, a
// short-lived note, "Add playing", and the crate of record sleeves (or a hint while it is empty).
// The sleeves' drags go to the dashboard, which draws the record under the pointer and judges the
// drop. Sizes in design points at the notch-size scale.
class LibraryView : public QWidget {
    Q_OBJECT
public:
    // `space`: the dashboard, whose coordinates (in points) the drags report.
    LibraryView(Favorites& favorites, QWidget* space, QWidget* parent = nullptr);

    void setScale(double scale);
    // The drag under way (the dashboard's state); lifts the sleeves of the same record.
    void setDrag(const std::optional<RecordDrag>& drag);

    std::function<void(std::optional<RecordDrag>)> onDrag;
    std::function<void(const FavoritePlaylist&, QPointF)> onDrop;

    // Adds what the link field holds; the field empties only when it was added.
    void addLink();
    // Shows a note in the header for 2.5 s (unless a different one replaced it by then).
    void show(const QString& note);

    QLineEdit* linkField() const { return m_link; }
    QLabel* noteLabel() const { return m_note; }
    DashboardButton* addPlayingButton() const { return m_addPlaying; }
    const std::vector<Sleeve*>& sleeves() const { return m_sleeves; }
    QLabel* placeholder() const { return m_placeholder; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void rebuild();
    void layoutParts();

    Favorites& m_favorites;
    QWidget* m_space;
    double m_scale = 1;
    std::optional<RecordDrag> m_drag;
    QLabel* m_title;
    QLineEdit* m_link;
    QLabel* m_note;
    DashboardButton* m_addPlaying;
    QLabel* m_placeholder;
    QScrollArea* m_crate;
    QWidget* m_row;
    std::vector<Sleeve*> m_sleeves;
};

}  // namespace pellora
