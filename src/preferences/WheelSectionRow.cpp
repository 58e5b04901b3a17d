#include "preferences/WheelSectionRow.h"

#include "preferences/FormParts.h"
#include "preferences/SymbolButton.h"
#include "wheels/WheelStore.h"

#include <QDragEnterEvent>
#include <QFontMetrics>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>

#include <algorithm>

namespace pellora {

namespace {

constexpr int kIcon = 32;
constexpr int kBadge = 16;
constexpr int kBadgeShift = 4;
// Each tile names its app under the icon: desktop-file ids and icons alone don't tell apps apart.
constexpr int kTileWidth = 72;
constexpr int kNameHeight = 16;

// The app's icon, or a tile with its initial when the theme has none.
QPixmap appImage(const WheelApp& app, const QString& name, const QWidget& on) {
    const qreal dpr = on.devicePixelRatioF();
    QPixmap pixmap(int(kIcon * dpr), int(kIcon * dpr));
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QIcon icon = WheelStore::icon(app);
    if (!icon.isNull()) {
        icon.paint(&p, QRect(0, 0, kIcon, kIcon));
        return pixmap;
    }
    // A colour of its own for each name, so that apps tell apart without the theme's icons.
    const QColor base = QColor::fromHsv(int(qHash(name) % 360), 140, 200);
    QLinearGradient fill(0, 0, 0, kIcon);
    fill.setColorAt(0, base.lighter(115));
    fill.setColorAt(1, base.darker(115));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(2, 2, kIcon - 4, kIcon - 4), 7, 7);
    QFont f = on.font();
    f.setPixelSize(15);
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(Qt::white);
    const QString initial = name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper();
    p.drawText(QRectF(0, 0, kIcon, kIcon), Qt::AlignCenter, initial);
    return pixmap;
}

bool hasFiles(const QMimeData* data) {
    if (!data || !data->hasUrls()) return false;
    const auto urls = data->urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& u) { return u.isLocalFile(); });
}

}  // namespace

WheelSectionRow::WheelSectionRow(int index, WheelSection section, std::function<QStringList()> chooseApps,
                                 QWidget* parent)
    : QWidget(parent), m_index(index), m_section(std::move(section)), m_chooseApps(std::move(chooseApps)) {
    setAcceptDrops(true);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(12, 4, 12, 4);
    h->setSpacing(8);

    m_number = form::label(QString(), this);
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    digits.setPointSizeF(font().pointSizeF() * 0.92);
    m_number->setFont(digits);
    m_number->setFixedWidth(14);
    form::setTint(m_number, form::Tint::secondary);
    h->addWidget(m_number);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    m_strip = new QWidget;
    m_strip->setAutoFillBackground(false);
    m_apps = new QHBoxLayout(m_strip);
    m_apps->setContentsMargins(0, 4, 0, 4);
    m_apps->setSpacing(6);
    scroll->setWidget(m_strip);
    m_strip->setAutoFillBackground(false);  // the row's own background shows through
    scroll->setFixedHeight(kIcon + kBadgeShift + kNameHeight + 8);
    h->addWidget(scroll, 1);

    auto* add = new SymbolButton(QStringLiteral("plus.circle"), QStringLiteral("Add apps"), 22, this);
    auto* remove = new SymbolButton(QStringLiteral("minus.circle"), QStringLiteral("Remove slice"), 22, this);
    h->addWidget(add);
    h->addWidget(remove);
    connect(add, &QAbstractButton::clicked, this, &WheelSectionRow::addApps);
    connect(remove, &QAbstractButton::clicked, this, &WheelSectionRow::removeSlice);
    setSection(index, m_section);
}

void WheelSectionRow::setSection(int index, const WheelSection& section) {
    const bool same = section == m_section && !m_apps->isEmpty();
    m_index = index;
    m_section = section;
    m_number->setText(QString::number(index + 1));
    m_number->setAccessibleName(QStringLiteral("Slice ") + QString::number(index + 1));
    if (!same) fillStrip();
}

void WheelSectionRow::fillStrip() {
    while (QLayoutItem* item = m_apps->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();  // a remove badge may still be handling its press
        }
        delete item;
    }
    if (m_section.apps.empty()) {
        auto* none = form::label(QStringLiteral("No apps yet"), m_strip);
        QFont f = none->font();
        f.setPointSizeF(f.pointSizeF() * 0.92);
        none->setFont(f);
        form::setTint(none, form::Tint::secondary);
        m_apps->addWidget(none);
        none->show();
    }
    for (const WheelApp& app : m_section.apps) {
        const QString name = WheelStore::displayName(app);
        // The icon, with the remove badge over its top-trailing corner, 4 points right and 4 up.
        auto* tile = new QWidget(m_strip);
        tile->setFixedSize(kTileWidth, kIcon + kBadgeShift + kNameHeight);
        tile->setToolTip(name);
        const int left = (kTileWidth - kIcon - kBadgeShift) / 2;
        auto* icon = new QLabel(tile);
        icon->setPixmap(appImage(app, name, *this));
        icon->setGeometry(left, kBadgeShift, kIcon, kIcon);
        icon->setAccessibleName(name);
        auto* caption = new QLabel(tile);
        caption->setTextFormat(Qt::PlainText);
        QFont small = caption->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        caption->setFont(small);
        caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        caption->setText(QFontMetrics(small).elidedText(name, Qt::ElideRight, kTileWidth));
        caption->setGeometry(0, kIcon + kBadgeShift, kTileWidth, kNameHeight);
        form::setTint(caption, form::Tint::secondary);
        auto* badge =
            new SymbolButton(QStringLiteral("xmark.circle.fill"), QStringLiteral("Remove ") + name, kBadge, tile);
        badge->setColor(QColor(142, 142, 147));
        badge->setBackdrop(Qt::white);
        badge->move(left + kIcon + kBadgeShift - kBadge, 0);
        connect(badge, &QAbstractButton::clicked, this, [this, app] { remove(app); });
        m_apps->addWidget(tile);
        tile->show();
    }
    m_apps->addStretch(1);
}

void WheelSectionRow::remove(const WheelApp& app) {
    auto& store = WheelStore::shared();
    auto sections = store.sections();
    const auto slice =
        std::find_if(sections.begin(), sections.end(), [&](const WheelSection& s) { return s.id == m_section.id; });
    if (slice == sections.end()) return;
    std::erase(slice->apps, app);
    store.setSections(std::move(sections));
}

void WheelSectionRow::removeSlice() {
    auto& store = WheelStore::shared();
    auto sections = store.sections();
    std::erase_if(sections, [&](const WheelSection& s) { return s.id == m_section.id; });
    store.setSections(std::move(sections));
}

void WheelSectionRow::addApps() {
    const QStringList chosen = m_chooseApps ? m_chooseApps() : QStringList();
    if (!chosen.isEmpty()) WheelStore::shared().add(chosen, m_section.id);
}

void WheelSectionRow::setTargeted(bool on) {
    if (m_targeted == on) return;
    m_targeted = on;
    QWidget::update();
}

void WheelSectionRow::dragEnterEvent(QDragEnterEvent* event) {
    if (!hasFiles(event->mimeData())) return;
    event->acceptProposedAction();
    setTargeted(true);
}

void WheelSectionRow::dragLeaveEvent(QDragLeaveEvent*) { setTargeted(false); }

void WheelSectionRow::dropEvent(QDropEvent* event) {
    setTargeted(false);
    event->acceptProposedAction();
    // One app at a time, in the order given, each once the drop has been handled.
    const QUuid id = m_section.id;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (!url.isLocalFile()) continue;
        QTimer::singleShot(0, &WheelStore::shared(),
                           [id, path = url.toLocalFile()] { WheelStore::shared().add({path}, id); });
    }
}

void WheelSectionRow::paintEvent(QPaintEvent*) {
    if (!m_targeted) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(form::color(*this, form::Tint::accent), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 6, 6);
}

}  // namespace pellora
