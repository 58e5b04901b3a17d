#pragma once

// The pages of the setup guide. Each is built once and put in line with the guide's state by
// sync(); its controls are public for the guide's tests.

#include "setup/SetupBlocks.h"

#include <QString>
#include <QWidget>

#include <map>
#include <vector>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace pellora {

class RecordButton;
class SetupWizardView;
class Spinner;

class SetupPage : public QWidget {
    Q_OBJECT
public:
    SetupPage(SetupWizardView& wizard, int spacing);
    virtual void sync() = 0;

protected:
    SetupWizardView& m_wizard;
    QVBoxLayout* m_layout;
};

class SetupWelcomePage final : public SetupPage {
    Q_OBJECT
public:
    explicit SetupWelcomePage(SetupWizardView& wizard);
    void sync() override;

    QLabel* launcher;  // the launcher line, naming the key that works
};

class SetupAccessibilityPage final : public SetupPage {
    Q_OBJECT
public:
    explicit SetupAccessibilityPage(SetupWizardView& wizard);
    void sync() override;

    setup_blocks::StatusRow* row;
    QWidget* actions;  // the buttons and the caption, while the trust is missing
    QPushButton* allow;
    QPushButton* openSettings;
    QLabel* notice;  // why no settings pane opened
};

class SetupAutomationPage final : public SetupPage {
    Q_OBJECT
public:
    explicit SetupAutomationPage(SetupWizardView& wizard);
    void sync() override;

    std::vector<setup_blocks::StatusRow*> rows;  // one per installed target
    QWidget* bar;                                // the buttons; hidden with nothing in it
    QWidget* progressBox;                        // while a pass runs
    Spinner* spinner;
    QLabel* progress;
    QPushButton* stop;
    QPushButton* allowAll;
    QPushButton* openSettings;
    QLabel* reason;  // why the system keeps no such consent
    QLabel* notice;

private:
    QVBoxLayout* m_rowsBox;
    QStringList m_shown;  // the targets the rows stand for
};

class SetupFoldersPage final : public SetupPage {
    Q_OBJECT
public:
    explicit SetupFoldersPage(SetupWizardView& wizard);
    void sync() override;

    std::vector<setup_blocks::StatusRow*> rows;
    QWidget* actions;
    QPushButton* allow;
    QLabel* notice;  // after "Allow folders": which folders are still missing or unreadable
};

class SetupShortcutsPage final : public SetupPage {
    Q_OBJECT
public:
    explicit SetupShortcutsPage(SetupWizardView& wizard);
    void sync() override;

    RecordButton* record;
    QPushButton* reset;
    QLabel* error;
    QLabel* note;  // the key that stands in for one the desktop holds
    QCheckBox* wheel;
    QCheckBox* hover;
    QLabel* apps;
    QPushButton* addApps;
    QLabel* hint;
};

class SetupAssistantPage final : public SetupPage {
    Q_OBJECT
public:
    explicit SetupAssistantPage(SetupWizardView& wizard);
    void sync() override;

    QLabel* summary;
    QLabel* failure;  // the last failed request's tool, its words and the fix
    struct Block {
        QWidget* box;
        setup_blocks::StatusRow* row;
        QPushButton* checkAgain = nullptr;
        QPushButton* instructions = nullptr;
    };
    std::map<int, Block> blocks;  // by the provider's raw value
    QLineEdit* key;
    QPushButton* save;
    QLabel* notice;  // why the help page didn't open

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class SetupSummaryPage final : public SetupPage {
    Q_OBJECT
public:
    explicit SetupSummaryPage(SetupWizardView& wizard);
    void sync() override;

    std::vector<setup_blocks::RowButton*> rows;  // accessibility … assistant
    QLabel* menuHint = nullptr;                   // where the menu is when no tray shows the status item
};

}  // namespace pellora
