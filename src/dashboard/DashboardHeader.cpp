#include "dashboard/DashboardHeader.h"

#include "dashboard/DashboardState.h"
#include "dashboard/NowPlaying.h"
#include "ui/Design.h"
#include "ui/PlainButton.h"

#include <QHBoxLayout>
#include <QLabel>

namespace pellora {

DashboardHeader::DashboardHeader(DashboardState& model, NowPlaying& player, QWidget* parent)
    : QWidget(parent),
      m_model(model),
      m_player(player),
      m_library(new PlainButton(QString(), this)),
      m_title(new QLabel(this)),
      m_gap(new QWidget(this)),
      m_search(new PlainButton(QString(), this)),
      m_settings(new PlainButton(QString(), this)) {
    const QFont f = design::font(11, QFont::Medium, 1.0);
    for (auto* b : {m_library, m_search, m_settings}) {
        b->setLabelFont(f);
        b->setColor(design::secondary());
    }
    m_library->setSymbol("macwindow");
    m_search->setSymbol("magnifyingglass");
    m_search->setToolTip(QStringLiteral("Search"));
    m_settings->setSymbol("gearshape");
    m_settings->setToolTip(QStringLiteral("Preferences"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(f);
    design::setTextColor(m_title, design::secondary());

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(22, 0, 22, 0);
    row->setSpacing(0);
    auto* left = new QHBoxLayout;
    left->setSpacing(6);
    left->addWidget(m_library);
    left->addWidget(m_title, 1);
    auto* right = new QHBoxLayout;
    right->setSpacing(12);
    right->addStretch(1);
    right->addWidget(m_search);
    right->addWidget(m_settings);
    row->addLayout(left, 1);
    row->addWidget(m_gap);
    row->addLayout(right, 1);

    connect(m_library, &QAbstractButton::clicked, this, [this] { m_model.setLibrary(!m_model.library()); });
    connect(m_search, &QAbstractButton::clicked, this, [this] {
        if (m_model.onSearch) m_model.onSearch();
    });
    connect(m_settings, &QAbstractButton::clicked, this, [this] {
        if (m_model.onOpenSettings) m_model.onOpenSettings();
    });
    connect(&m_model, &DashboardState::libraryChanged, this, &DashboardHeader::refresh);
    connect(&m_model, &DashboardState::notchChanged, this, &DashboardHeader::refresh);
    connect(&m_player, &NowPlaying::trackChanged, this, &DashboardHeader::refresh);
    refresh();
}

QSize DashboardHeader::sizeHint() const { return {720, int(m_model.notch().height())}; }

void DashboardHeader::refresh() {
    m_gap->setFixedWidth(int(m_model.notch().width() + 12));
    setFixedHeight(int(m_model.notch().height()));
    m_library->setColor(m_model.library() ? QColor(Qt::white) : design::secondary());
    m_library->setToolTip(m_model.library() ? QStringLiteral("Back to now playing") : QStringLiteral("Music library"));
    const auto& track = m_player.track();
    QString title = QStringLiteral("Pellora");
    if (track) {
        title = track->title;
        if (!track->artist.isEmpty()) title += QStringLiteral(" \u00b7 ") + track->artist;
    }
    m_title->setText(title);
}

}  // namespace pellora
