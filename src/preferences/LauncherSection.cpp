/*
 * Fills the launcher's part of the preferences with the hot key, the personal context file, the
 * command policy, a provider for each role and the task model. The constructor reads the stored
 * settings into members first, then builds the rows from top to bottom and sets the pickers from
 * those members. A choice in a picker goes to its member and straight on to the shared settings,
 * with no step to apply it. The hot key is different: the recorder holds its state, and
 * refreshRecorder copies that into the rows whenever the recorder reports a change.
 */
#include "preferences/LauncherSection.h"

#include "assistant/PersonalContext.h"
#include "core/Settings.h"
#include "platform/Platform.h"
#include "preferences/RecordButton.h"
#include "preferences/ShortcutRecorder.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace pellora {

namespace {

// Changes the first character only, so "sonnet" becomes "Sonnet"; the stored names stay as they
// are.
QString capitalised(const QString& s) { return s.isEmpty() ? s : s.left(1).toUpper() + s.mid(1); }

QString providerLabel(Provider p) { return capitalised(rawValue(p)); }

// The box has no parent until its row's layout takes it in. As it already has an accessible name,
// labeledRow leaves that alone.
QComboBox* picker(const QString& name) {
    auto* box = new QComboBox;
    box->setAccessibleName(name);
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return box;
}

}  // namespace

// The recorder is kept by reference and used by later clicks and refreshes, so it must outlive the
// section.
LauncherSection::LauncherSection(ShortcutRecorder& recorder, QWidget* parent)
    : form::FormSection(QStringLiteral("Launcher"), parent), m_recorder(recorder) {
    auto& settings = Settings::shared();
    const auto policy = platform::stringValue(settings.d(), QStringLiteral("commandPolicy"));
    // A stored value that is no known policy ends up as risky.
    m_commandPolicy = commandPolicyFromRaw(policy.value_or(QString())).value_or(CommandPolicy::risky);
    // Taken as stored, without a check against the list of models; the picker below copes with an
    // unknown name.
    m_taskModel = platform::stringValue(settings.d(), QStringLiteral("taskModel")).value_or(QStringLiteral("sonnet"));
    for (AssistantRole role : allRoles) m_providers[role] = settings.provider(role);

    // The hot key.
    auto* record = new RecordButton(recorder);
    m_reset = new QPushButton(QStringLiteral("Reset"));
    // Inside a dialog an auto-default button could be pressed by Enter in another field.
    m_reset->setAutoDefault(false);
    m_reset->setAccessibleName(QStringLiteral("Reset shortcut"));
    connect(m_reset, &QPushButton::clicked, this, [this] { m_recorder.reset(); });
    addRow(form::labeledRow(QStringLiteral("Open launcher"), {record, m_reset}));
    QBoxLayout* errorLayout = nullptr;
    // The error and note rows are added once and stay in the box; refreshRecorder only fills,
    // shows or hides them. Both must exist before its first call.
    m_errorRow = form::row(&errorLayout);
    m_error = form::caption(QString(), form::Tint::red, m_errorRow);
    errorLayout->addWidget(m_error);
    addRow(m_errorRow);
    // The key standing in for one the desktop holds.
    QBoxLayout* noteLayout = nullptr;
    m_noteRow = form::row(&noteLayout);
    m_note = form::caption(QString(), form::Tint::secondary, m_noteRow);
    noteLayout->addWidget(m_note);
    addRow(m_noteRow);
    connect(&recorder, &ShortcutRecorder::changed, this, &LauncherSection::refreshRecorder);
    // The connection covers later changes only, so the present state is fetched here.
    refreshRecorder();

    // The personal context is a file the user writes: the row leads to it (its folder while there
    // is none yet).
    auto* context = new QPushButton(QStringLiteral("Open context.json"));
    context->setAutoDefault(false);
    context->setAccessibleName(QStringLiteral("Show context.json in the file manager"));
    connect(context, &QPushButton::clicked, this, [] {
        const auto& files = platform::services().fileManager;
        // Without a file manager service the click does nothing.
        if (!files) return;
        const QString path = ContextStore::url();
        // Only an existing regular file can be pointed out; otherwise the folder is created first,
        // so that there is one to show.
        if (QFileInfo(path).isFile()) return files->reveal({path});
        const QString folder = QFileInfo(path).absolutePath();
        QDir().mkpath(folder);
        files->showFolder(folder);
    });
    addRow(form::labeledRow(QStringLiteral("Personal context"), context));
    QBoxLayout* contextLayout = nullptr;
    auto* contextRow = form::row(&contextLayout);
    contextLayout->addWidget(form::caption(QStringLiteral("Your terminal shortcuts, servers, links, projects folder and "
                                                          "browser profiles, which you write by hand in ") +
                                               ContextStore::url() + QStringLiteral(" (the README lists its keys)."),
                                           form::Tint::secondary, contextRow));
    addRow(contextRow);

    // Terminal commands.
    auto* commands = picker(QStringLiteral("Terminal commands"));
    for (CommandPolicy p : allCommandPolicies) commands->addItem(policyLabel(p), rawValue(p));
    // The enum's value is used as the row, which holds only while allCommandPolicies lists the
    // policies in enum order from 0. Otherwise the picker would show a policy other than the
    // stored one.
    commands->setCurrentIndex(int(m_commandPolicy));
    // The activated signal comes from the user's choice only, so setting the index in code doesn't
    // write the setting back.
    connect(commands, &QComboBox::activated, this, [this](int index) {
        m_commandPolicy = allCommandPolicies[index];
        Settings::shared().setCommandPolicy(m_commandPolicy);
    });
    addRow(form::labeledRow(QStringLiteral("Terminal commands"), commands));

    // One provider per role.
    for (AssistantRole role : allRoles) {
        auto* providers = picker(roleTitle(role));
        for (Provider p : allProviders) providers->addItem(providerLabel(p), rawValue(p));
        // Relies on allProviders following the enum's order, as the policies do above.
        providers->setCurrentIndex(int(m_providers[role]));
        // The role is captured by value, because the loop variable is gone by the time the user
        // picks.
        connect(providers, &QComboBox::activated, this, [this, role](int index) {
            m_providers[role] = allProviders[index];
            Settings::shared().setProvider(m_providers[role], role);
        });
        addRow(form::labeledRow(roleTitle(role), providers));
    }

    // The model of task runs; a stored name that is none of these leaves the picker empty.
    auto* model = picker(QStringLiteral("Task model"));
    for (const QString& name : Settings::taskModels()) model->addItem(capitalised(name), name);
    // findData gives -1 for a name not in the list, and index -1 means no selection. The stored
    // name itself stays until the user picks another.
    model->setCurrentIndex(model->findData(m_taskModel));
    connect(model, &QComboBox::activated, this, [this, model](int index) {
        // The item's data is the raw name; its text is capitalised and would be stored as a
        // different value.
        m_taskModel = model->itemData(index).toString();
        Settings::shared().d().set(QStringLiteral("taskModel"), m_taskModel);
    });
    addRow(form::labeledRow(QStringLiteral("Task model"), model));

    // The first text quotes the label "Run without asking" from policyLabel, so the two have to be
    // changed together.
    setFooter({
        QStringLiteral(
            "Besides opening things, the launcher can do things for you with terminal commands it writes, like "
            "\"close all my Chrome tabs\", \"quit Slack\", \"volume 30\" or \"what's my IP\". They run in the "
            "background; what they print shows in the launcher. Risky ones (deleting, killing, overwriting, admin "
            "rights, system settings) ask first unless you choose Run without asking."),
        QStringLiteral(
            "Start a message with @open to open or do something, @search to search the web, or @execute for a job "
            "with several steps (\"@execute deploy it, check the health page, then message Maren on Slack\"): it "
            "plans the steps for you to comment on and approve, then Claude Code carries them out with the task "
            "model (Codex replies, opens and searches; Claude plans tasks, unless you pick others above), operating "
            "your apps where needed. Risky steps ask in the island first. Without a command, the launcher answers in "
            "its reply box."),
        QStringLiteral("For Super+Space, first free it in your desktop's keyboard shortcut settings (many desktops "
                       "use it to switch the input source)."),
    });
}

// The switch has no default, so a compiler can warn when a new policy lacks its label; the empty
// string after it is for values outside the enum.
QString LauncherSection::policyLabel(CommandPolicy policy) {
    switch (policy) {
    case CommandPolicy::off: return QStringLiteral("Don't run commands");
    case CommandPolicy::ask: return QStringLiteral("Ask before every command");
    case CommandPolicy::risky: return QStringLiteral("Ask only for risky commands");
    case CommandPolicy::trust: return QStringLiteral("Run without asking");
    }
    return {};
}

// Serves both as the row's text and as the picker's accessible name.
QString LauncherSection::roleTitle(AssistantRole role) {
    switch (role) {
    case AssistantRole::chat: return QStringLiteral("Replies");
    case AssistantRole::open: return QStringLiteral("Open & search");
    case AssistantRole::execute: return QStringLiteral("Execute (plans)");
    }
    return {};
}

// Safe to repeat: each call sets all texts and visibilities anew, and a message that has gone is
// cleared as well as hidden.
void LauncherSection::refreshRecorder() {
    m_reset->setEnabled(m_recorder.canReset());
    const auto& error = m_recorder.error();
    m_error->setText(error.value_or(QString()));
    m_errorRow->setVisible(error.has_value());
    const auto& note = m_recorder.note();
    m_note->setText(note.value_or(QString()));
    // An error takes precedence, so the two rows never show together.
    m_noteRow->setVisible(note.has_value() && !error.has_value());
    // The box paints the separators, and showing or hiding a row changes where they belong.
    box()->update();
}

}  // namespace pellora
