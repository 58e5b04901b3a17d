/*
 * Turns the records of a Favorites list into a row of sleeve widgets that scrolls sideways under a
 * hand-placed header. A change to the list arrives as itemsChanged and runs rebuild, which reuses
 * sleeves by record id and ends in layoutParts, where every position is set. Drags go the other
 * way: a sleeve reports to onDrag or onDrop, and the drag under way comes back through setDrag to
 * lift the matching sleeves. A new scale discards the sleeves and takes the same path through
 * rebuild. paintEvent draws its shapes from the geometry layoutParts left.
 */
#include "dashboard/LibraryView.h"

#include "core/Scheduler.h"
#include "dashboard/Favorites.h"
#include "dashboard/MusicLibrary.h"
#include "dashboard/Sleeve.h"
#include "dashboard/DashboardButton.h"
#include "ui/Design.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace pellora {

namespace {
// Points, stacked from the top: at scale 1 the view asks for 22 + 8 + 98 = 128 in height.
constexpr double kHeader = 22;
constexpr double kContent = 98;
constexpr double kGap = 8;

// The crate scrolls sideways; a mouse wheel turns it too.
class Crate : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    void wheelEvent(QWheelEvent* e) override {
        const QPoint d = e->angleDelta();
        QScrollBar* bar = horizontalScrollBar();
        // The axis with the larger movement counts, so a plain wheel and a sideways swipe both
        // work. A usual wheel notch of 120 moves the row by 60 pixels, towards the start when
        // turned up; the bar clamps the value at both ends.
        bar->setValue(bar->value() - (std::abs(d.x()) > std::abs(d.y()) ? d.x() : d.y()) / 2);
        e->accept();
    }
};
// Hidden at once because the sleeve stays a child of the row until the event loop deletes it, and
// would be drawn there beside its successors.
void discard(Sleeve* sleeve) {
    sleeve->hide();
    sleeve->deleteLater();  // it may be running the menu that changed the library
}
}  // namespace

LibraryView::LibraryView(Favorites& favorites, QWidget* space, QWidget* parent)
    : QWidget(parent),
      m_favorites(favorites),
      m_space(space),
      m_title(new QLabel(QStringLiteral("Library"), this)),
      m_link(new QLineEdit(this)),
      m_note(new QLabel(this)),
      m_addPlaying(new DashboardButton(QStringLiteral("plus"), 10, {10, 16}, this)),
      m_placeholder(new QLabel(this)),
      m_crate(new Crate(this)),
      m_row(new QWidget) {
    setAccessibleName(QStringLiteral("Music library"));
    design::applyDarkPalette(this);
    m_link->setFrame(false);
    m_link->setPlaceholderText(QStringLiteral("Paste a Spotify or YouTube Music link"));
    m_link->setAccessibleName(QStringLiteral("Link"));
    m_note->setTextFormat(Qt::PlainText);
    design::setTextColor(m_note, design::secondary());
    m_note->hide();
    m_addPlaying->setText(QStringLiteral("Add playing"));
    m_addPlaying->setColor(design::secondary());
    m_addPlaying->setToolTip(QStringLiteral("Add the song that's playing now to your library"));
    m_addPlaying->setAccessibleName(QStringLiteral("Add playing"));
    m_placeholder->setText(QStringLiteral("In Spotify, right-click a playlist › Share › Copy link, then paste it above or "
                                          "press Ctrl+V here. You can also drag songs and playlists from the Spotify app "
                                          "onto the island."));
    m_placeholder->setWordWrap(true);
    m_placeholder->setAlignment(Qt::AlignCenter);
    design::setTextColor(m_placeholder, design::secondary());
    m_crate->setFrameShape(QFrame::NoFrame);
    m_crate->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_crate->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of the row here. It also turns on the row's background
    // filling, so the call that turns it off has to come after this one.
    m_crate->setWidget(m_row);
    m_crate->viewport()->setAutoFillBackground(false);
    m_row->setAutoFillBackground(false);
    design::applyDarkPalette(m_crate);
    connect(m_link, &QLineEdit::returnPressed, this, &LibraryView::addLink);
    connect(m_addPlaying, &QAbstractButton::clicked, this, [this] { show(music_library::addPlaying()); });
    connect(&m_favorites, &Favorites::itemsChanged, this, &LibraryView::rebuild);
    // Sets the fonts and, through rebuild, makes the first sleeves; the connection above reports
    // later changes.
    setScale(1);
}

void LibraryView::setScale(double scale) {
    m_scale = scale;
    m_title->setFont(design::font(11, QFont::DemiBold, scale));
    m_link->setFont(design::font(11, QFont::Normal, scale));
    m_link->setTextMargins(design::px(8, scale), design::px(3, scale), design::px(8, scale), design::px(3, scale));
    m_note->setFont(design::font(10, QFont::Normal, scale));
    m_addPlaying->setTextFont(design::font(10, QFont::Medium, scale));
    m_addPlaying->setScale(scale);
    m_placeholder->setFont(design::font(11, QFont::Normal, scale));
    // Sleeves are drawn at the scale they were made with.
    for (Sleeve* s : std::exchange(m_sleeves, {})) discard(s);
    rebuild();
}

void LibraryView::setDrag(const std::optional<RecordDrag>& drag) {
    m_drag = drag;
    // Matched by the record's value, not its id, so two entries with the same value lift together.
    // Without a drag every sleeve is lowered.
    for (Sleeve* s : m_sleeves) s->setLifted(drag && drag->record.value == s->record().value);
}

void LibraryView::addLink() {
    const QString typed = m_link->text();
    if (typed.trimmed().isEmpty()) return;
    const QString answer = music_library::addLink(typed);
    // This exact text is the sign of success; any other answer is shown as the note and leaves the
    // typed link to be corrected.
    if (answer == QLatin1String("Added")) m_link->clear();
    show(answer);
}

void LibraryView::show(const QString& note) {
    m_note->setText(note);
    m_note->setVisible(true);
    layoutParts();
    Scheduler::current().after(seconds(2.5), this, [this, note] {
        // With one note at 0 s and another at 1 s, the first timer fires at 2.5 s, finds a
        // different text and leaves it for the second at 3.5 s.
        if (m_note->isHidden() || m_note->text() != note) return;
        m_note->hide();
        m_note->clear();
        layoutParts();
    });
}

void LibraryView::rebuild() {
    // One sleeve per record for as long as the record is in the library: a change to another
    // record (a cover filled in while this one is dragged) must not take the sleeve from under
    // the pointer.
    std::vector<Sleeve*> kept;
    std::vector<Sleeve*> old = std::move(m_sleeves);
    // A moved-from vector has no promised content, so it is cleared before new entries go in.
    m_sleeves.clear();
    for (const FavoritePlaylist& record : m_favorites.items()) {
        auto same = std::find_if(old.begin(), old.end(), [&](Sleeve* s) { return s && s->record().id == record.id; });
        Sleeve* sleeve = nullptr;
        if (same != old.end()) {
            // The claimed slot becomes null: a second record with the same id can't take this
            // sleeve again, and the sweep after the loop discards just those left unclaimed.
            sleeve = std::exchange(*same, nullptr);
            sleeve->setRecord(record);
        } else {
            sleeve = new Sleeve(record, m_space, m_scale, m_row);
            sleeve->onDrag = [this](std::optional<RecordDrag> drag) {
                // The handler is looked up when the drag happens, since the constructor makes
                // sleeves before an owner can set onDrag or onDrop.
                if (onDrag) onDrag(std::move(drag));
            };
            sleeve->onDrop = [this](const FavoritePlaylist& r, QPointF at) {
                if (onDrop) onDrop(r, at);
            };
        }
        sleeve->setLifted(m_drag && m_drag->record.value == record.value);
        // A child added to a parent that is already visible stays hidden until it is shown.
        sleeve->show();
        m_sleeves.push_back(sleeve);
    }
    for (Sleeve* s : old)
        if (s) discard(s);
    const bool empty = m_sleeves.empty();
    m_placeholder->setVisible(empty);
    m_crate->setVisible(!empty);
    layoutParts();
    update();
}

QSize LibraryView::sizeHint() const {
    return {design::px(504, m_scale), design::px(kHeader + kGap + kContent, m_scale)};
}

void LibraryView::resizeEvent(QResizeEvent*) { layoutParts(); }

void LibraryView::layoutParts() {
    const double s = m_scale;
    const int header = design::px(kHeader, s);
    const int gap = design::px(8, s);
    int x = 0;
    const QSize title = m_title->sizeHint();
    m_title->setGeometry(x, (header - title.height()) / 2, title.width(), title.height());
    x += title.width() + gap;
    const QSize add = m_addPlaying->sizeHint();
    // isHidden tells whether the note itself was hidden; isVisible would also be false while the
    // whole view isn't on screen, and the note would get no room.
    const int noteWidth = m_note->isHidden() ? 0 : m_note->sizeHint().width() + gap;
    const int fieldHeight = m_link->sizeHint().height();
    // The field takes what the others leave, but at least 80 points. At scale 1 and width 504,
    // with a title of 40 and a button of 80, it gets 504 - 48 - 0 - 80 - 8 = 368; a note 40 wide
    // cuts that to 320.
    const int fieldWidth = std::max(design::px(80, s), width() - x - noteWidth - add.width() - gap);
    m_link->setGeometry(x, (header - fieldHeight) / 2, fieldWidth, fieldHeight);
    x += fieldWidth + gap;
    if (!m_note->isHidden()) {
        const QSize n = m_note->sizeHint();
        m_note->setGeometry(x, (header - n.height()) / 2, n.width(), n.height());
        x += n.width() + gap;
    }
    m_addPlaying->move(x, (header - add.height()) / 2);

    const QRect content(0, header + gap, width(), design::px(kContent, s));
    m_placeholder->setGeometry(content.adjusted(design::px(16, s), 0, -design::px(16, s), 0));
    m_crate->setGeometry(content);
    const int pad = design::px(2, s), spacing = design::px(10, s);
    int cx = pad, rowHeight = 0;
    for (Sleeve* sleeve : m_sleeves) {
        sleeve->move(cx, 0);
        cx += sleeve->width() + spacing;
        rowHeight = std::max(rowHeight, sleeve->height());
    }
    // The last sleeve's spacing is traded for the end padding: two sleeves 72 wide leave cx at
    // 166, giving 166 - 10 + 2 = 158. The row is never narrower than the crate, which also covers
    // the negative sum of an empty library.
    m_row->resize(std::max(content.width(), cx - spacing + pad), std::max(rowHeight, content.height()));
    update();
}

void LibraryView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = m_scale;
    const QRectF field = QRectF(m_link->geometry());
    p.setPen(Qt::NoPen);
    p.setBrush(design::white(0.08));
    p.drawRoundedRect(field, field.height() / 2, field.height() / 2);
    if (!m_placeholder->isHidden()) {
        const double line = 1.2 * s;
        const QRectF box = QRectF(0, m_placeholder->y(), width(), m_placeholder->height());
        QPen pen(design::white(0.16), line);
        // Qt counts dashes in pen widths, so dividing by 1.2 gives dashes of 5 and gaps of 4
        // points at any scale.
        pen.setDashPattern({5 / 1.2, 4 / 1.2});
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // Moved in by half the line, as the stroke is centred on its path and its outer half would
        // be cut off at the widget's edge.
        p.drawRoundedRect(box.adjusted(line / 2, line / 2, -line / 2, -line / 2), 12 * s, 12 * s);
    }
}

}  // namespace pellora
