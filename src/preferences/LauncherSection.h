#pragma once

#include "core/CommandPolicy.h"
#include "core/Provider.h"
#include "preferences/FormParts.h"

#include <map>

class QComboBox;
class QLabel;
class QPushButton;

namespace pellora {

class ShortcutRecorder;

// "Launcher": the hot key with its recorder, the policy for terminal commands, the provider of
// each assistant role and the model of task runs.
class LauncherSection : public form::FormSection {
    Q_OBJECT
public:
    explicit LauncherSection(ShortcutRecorder& recorder, QWidget* parent = nullptr);

    static QString policyLabel(CommandPolicy policy);
    static QString roleTitle(AssistantRole role);

private:
    void refreshRecorder();

    ShortcutRecorder& m_recorder;
    QPushButton* m_reset;
    QWidget* m_errorRow;
    QLabel* m_error;
    QWidget* m_noteRow;
    QLabel* m_note;
    // The form's copies, read once when it was made.
    CommandPolicy m_commandPolicy;
    QString m_taskModel;
    std::map<AssistantRole, Provider> m_providers;
};

}  // namespace pellora
