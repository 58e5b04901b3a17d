#pragma once

#include <QWidget>

class QLabel;

namespace pellora {

class DashboardState;
class NowPlaying;
class DashboardButton;

// The dashboard's title row in the band of the notch: the library switch and what is playing on
// the left, Search, the shelf folder and Preferences on the right, and a gap as wide as the notch
// plus 12 points between them, so both groups sit beside the notch. As tall as the notch.
class DashboardHeader : public QWidget {
    Q_OBJECT
public:
    DashboardHeader(DashboardState& model, NowPlaying& player, QWidget* parent = nullptr);

    void setScale(double scale);

    DashboardButton* libraryButton() const { return m_library; }
    QLabel* appIcon() const { return m_appIcon; }
    QLabel* stateSymbol() const { return m_state; }
    QLabel* titleLabel() const { return m_title; }
    DashboardButton* searchButton() const { return m_search; }
    DashboardButton* shelfButton() const { return m_shelf; }
    DashboardButton* settingsButton() const { return m_settings; }
    // Pellora's own icon, which opens the status menu; shown only where no tray shows it.
    DashboardButton* menuButton() const { return m_menu; }
    // The play-state symbol shown ("waveform" while playing, else "music.note").
    const QString& stateSymbolName() const { return m_stateName; }

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent*) override;

private:
    void refresh();

    DashboardState& m_model;
    NowPlaying& m_player;
    double m_scale = 1;
    DashboardButton* m_library;
    QLabel* m_appIcon;
    QLabel* m_state;
    QLabel* m_title;
    QWidget* m_gap;
    DashboardButton* m_search;
    DashboardButton* m_shelf;
    DashboardButton* m_settings;
    DashboardButton* m_menu;
    QString m_stateName;
};

}  // namespace pellora
