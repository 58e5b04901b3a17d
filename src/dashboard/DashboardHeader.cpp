#include "dashboard/DashboardHeader.h"

#include "core/Settings.h"
#include "core/ShownText.h"
#include "dashboard/DashboardState.h"
#include "dashboard/DashboardSymbols.h"
#include "dashboard/NowPlaying.h"
#include "dashboard/Shelf.h"
#include "dashboard/DashboardButton.h"
#include "platform/Platform.h"
#include "ui/Design.h"

#include <QHBoxLayout>
#include <QLabel>

namespace pellora {

namespace {
constexpr double kSymbol = 11;
}  // namespace

DashboardHeader::DashboardHeader(DashboardState& model, NowPlaying& player, QWidget* parent)
    : QWidget(parent),
      m_model(model),
      m_player(player),
      m_library(new DashboardButton(QStringLiteral("square.stack.fill"), kSymbol, {kSymbol + 4, 20}, this)),
      m_appIcon(new QLabel(this)),
      m_state(new QLabel(this)),
      m_title(new QLabel(this)),
      m_gap(new QWidget(this)),
      m_search(new DashboardButton(QStringLiteral("magnifyingglass"), kSymbol, {kSymbol + 4, 20}, this)),
      m_shelf(new DashboardButton(QStringLiteral("tray.full"), kSymbol + 1, {kSymbol + 4, 20}, this)),
      m_settings(new DashboardButton(QStringLiteral("gearshape"), kSymbol + 1, {kSymbol + 4, 20}, this)),
      m_menu(new DashboardButton(QStringLiteral("sparkle.magnifyingglass"), kSymbol + 1, {kSymbol + 4, 20}, this)) {
    setAccessibleName(QStringLiteral("Dashboard header"));
    for (DashboardButton* b : {m_search, m_shelf, m_settings, m_menu}) b->setColor(design::secondary());
    m_menu->setToolTip(QStringLiteral("Pellora menu"));
    m_menu->setAccessibleName(QStringLiteral("Pellora menu"));
    m_menu->setVisible(false);
    m_search->setAccessibleName(QStringLiteral("Search"));
    m_shelf->setToolTip(QStringLiteral("Open shelf folder"));
    m_shelf->setAccessibleName(QStringLiteral("Open shelf folder"));
    m_settings->setToolTip(QStringLiteral("Preferences"));
    m_settings->setAccessibleName(QStringLiteral("Preferences"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_title->setMinimumWidth(0);
    design::setTextColor(m_title, design::secondary());

    auto* row = new QHBoxLayout(this);
    row->setSpacing(0);
    auto* left = new QHBoxLayout;
    left->setSpacing(6);
    left->addWidget(m_library);
    left->addWidget(m_appIcon);
    left->addWidget(m_state);
    left->addWidget(m_title, 1);
    auto* right = new QHBoxLayout;
    right->setSpacing(12);
    right->addStretch(1);
    right->addWidget(m_search);
    right->addWidget(m_shelf);
    right->addWidget(m_settings);
    right->addWidget(m_menu);
    row->addLayout(left, 1);
    row->addWidget(m_gap);
    row->addLayout(right, 1);

    connect(m_library, &QAbstractButton::clicked, this, [this] { m_model.setLibrary(!m_model.library()); });
    connect(m_search, &QAbstractButton::clicked, this, [this] {
        if (m_model.onSearch) m_model.onSearch();
    });
    connect(m_shelf, &QAbstractButton::clicked, this, [] {
        if (const auto& files = platform::services().fileManager) files->showFolder(Shelf::shared().folder());
    });
    connect(m_settings, &QAbstractButton::clicked, this, [this] {
        if (m_model.onOpenSettings) m_model.onOpenSettings();
    });
    connect(m_menu, &QAbstractButton::clicked, this, [this] {
        if (m_model.onOpenMenu) m_model.onOpenMenu(m_menu->mapToGlobal(m_menu->rect().bottomLeft()));
    });
    connect(&m_model, &DashboardState::libraryChanged, this, &DashboardHeader::refresh);
    connect(&m_model, &DashboardState::notchChanged, this, &DashboardHeader::refresh);
    connect(&m_player, &NowPlaying::trackChanged, this, &DashboardHeader::refresh);
    setScale(1);
}

void DashboardHeader::setScale(double scale) {
    m_scale = scale;
    const QFont f = design::font(11, QFont::Medium, scale);
    m_title->setFont(f);
    for (DashboardButton* b : {m_library, m_search, m_shelf, m_settings, m_menu}) b->setScale(scale);
    auto* row = static_cast<QHBoxLayout*>(layout());
    row->setContentsMargins(design::px(22, scale), 0, design::px(22, scale), 0);
    refresh();
}

QSize DashboardHeader::sizeHint() const { return {design::px(720, m_scale), int(m_model.notch().height())}; }

// The hot key may have changed in the preferences since the header was last shown.
void DashboardHeader::showEvent(QShowEvent*) { refresh(); }

void DashboardHeader::refresh() {
    m_gap->setFixedWidth(int(m_model.notch().width() + 12));
    setFixedHeight(int(m_model.notch().height()));
    const bool library = m_model.library();
    m_library->setColor(library ? QColor(Qt::white) : design::secondary());
    m_library->setToolTip(library ? QStringLiteral("Back to now playing") : QStringLiteral("Music library"));
    m_library->setAccessibleName(m_library->toolTip());
    const QString key = m_model.launcherKey ? m_model.launcherKey() : Settings::shared().hotKey().shown();
    m_search->setToolTip(QStringLiteral("Search (") + key + u')');
    // A tray host may have come or gone since the header was last shown.
    m_menu->setVisible(m_model.menuInIsland && m_model.onOpenMenu && m_model.menuInIsland());

    const auto& track = m_player.track();
    const QIcon icon = track ? track->app.icon() : QIcon();
    const int iconSide = design::px(14, m_scale);
    m_appIcon->setVisible(!icon.isNull());
    if (!icon.isNull()) m_appIcon->setPixmap(icon.pixmap(iconSide, iconSide));
    m_appIcon->setFixedSize(iconSide, iconSide);

    const bool playing = track && track->playing;
    m_stateName = playing ? QStringLiteral("waveform") : QStringLiteral("music.note");
    const QColor stateColor = playing ? design::green() : design::secondary();
    m_state->setPixmap(dashboard_symbols::pixmap(m_stateName, kSymbol + 2, stateColor, m_scale));
    m_state->setAccessibleName(playing ? QStringLiteral("Playing") : QStringLiteral("Paused"));

    QString title = QStringLiteral("Pellora");
    QStringList tip;
    // Each field isolated: a title's direction never reverses the artist after it.
    if (track) {
        title = text::isolated(track->title);
        if (!track->artist.isEmpty()) title += QStringLiteral(" \u00b7 ") + text::isolated(track->artist);
        for (const QString& part : {track->title, track->artist, track->album})
            if (!part.isEmpty()) tip << text::isolated(part);
    }
    m_title->setText(title);
    m_title->setToolTip(tip.join(QStringLiteral(" \u2014 ")));
}

}  // namespace pellora
