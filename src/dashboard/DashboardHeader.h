#pragma once

#include <QWidget>

class QLabel;

namespace pellora {

class DashboardState;
class NowPlaying;
class PlainButton;

// The dashboard's title row in the band of the notch: the library switch and what is playing on
// the left, Search and Preferences on the right, and a gap as wide as the notch plus 12 points
// between them. As tall as the notch.
class DashboardHeader : public QWidget {
    Q_OBJECT
public:
    DashboardHeader(DashboardState& model, NowPlaying& player, QWidget* parent = nullptr);

    PlainButton* libraryButton() const { return m_library; }
    PlainButton* searchButton() const { return m_search; }
    PlainButton* settingsButton() const { return m_settings; }
    QLabel* titleLabel() const { return m_title; }

    QSize sizeHint() const override;

private:
    void refresh();

    DashboardState& m_model;
    NowPlaying& m_player;
    PlainButton* m_library;
    QLabel* m_title;
    QWidget* m_gap;
    PlainButton* m_search;
    PlainButton* m_settings;
};

}  // namespace pellora
