#pragma once

#include "core/Scheduler.h"
#include "setup/SetupBlocks.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace pellora {

class Permissions;
class Spinner;

// The permissions window's content: every consent with its state, "Grant All" and "Stop", the
// settings buttons and "Later" / "Done". A thin view over the permissions model, refreshed when it
// comes on screen and every 2 s while it shows. Main thread only.
class PermissionsView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRefreshInterval = 2;  // seconds
    static constexpr int kWidth = 520;
    static constexpr int kMargin = 20;

    PermissionsView(Permissions& perms, std::function<void()> onDone, QWidget* parent = nullptr);
    ~PermissionsView() override;

    // The text, symbol and colour of a state in a row.
    struct Look {
        QString symbol;
        QColor color;
        QString text;
    };
    Look look(bool granted, bool denied, bool noAnswer) const;

    // Puts every control in line with the model.
    void sync();

    setup_blocks::StatusRow* accessibilityRow;
    std::vector<setup_blocks::StatusRow*> targetRows;  // one per installed target, in order
    Spinner* spinner;
    QLabel* intro;
    QLabel* progress;
    QPushButton* openAutomation;
    QPushButton* openAccessibility;
    QPushButton* done;  // "Later" or "Done"
    QPushButton* stop;
    QPushButton* grantAll;
    QLabel* notice;  // why no settings pane opened

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuildRows();
    void fitList();
    void openSettings(const QString& anchor);

    Permissions& m_perms;
    std::function<void()> m_onDone;
    QVBoxLayout* m_card;
    std::optional<QStringList> m_shown;  // the targets the rows stand for
    std::unique_ptr<Scheduler::Timer> m_timer;
};

}  // namespace pellora
