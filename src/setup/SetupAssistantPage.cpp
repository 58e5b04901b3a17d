// The assistant step and the summary of the setup guide.
#include "assistant/ToolAdvice.h"
#include "core/HotKeyChoice.h"
#include "core/Settings.h"
#include "preferences/ShortcutRecorder.h"
#include "setup/SetupPages.h"
#include "setup/SetupWizardView.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

#include <algorithm>

namespace pellora {

namespace {

using namespace setup_blocks;

QString roleLabel(AssistantRole role) {
    switch (role) {
    case AssistantRole::chat: return QStringLiteral("Replies");
    case AssistantRole::open: return QStringLiteral("Open & search");
    case AssistantRole::execute: return QStringLiteral("Execute");
    }
    return {};
}

QString providerLabel(Provider provider) {
    switch (provider) {
    case Provider::claude: return QStringLiteral("Claude");
    case Provider::codex: return QStringLiteral("Codex");
    case Provider::gemini: return QStringLiteral("Gemini");
    }
    return {};
}

struct Readiness {
    QString title;
    QString notFound;
};

Readiness readiness(Provider provider) {
    switch (provider) {
    case Provider::claude:
        return {QStringLiteral("Claude Code"), QStringLiteral("Not found. Install it in a terminal, run `claude` and log in.")};
    case Provider::codex:
        return {QStringLiteral("Codex CLI"),
                QStringLiteral("Not found. Install it in a terminal, run `codex` and sign in with ChatGPT.")};
    case Provider::gemini: return {QStringLiteral("Gemini API key"), QStringLiteral("Paste a key from Google AI Studio")};
    }
    return {};
}

QHBoxLayout* buttonRow(QVBoxLayout* into) {
    auto* l = new QHBoxLayout;
    l->setContentsMargins(28, 0, 0, 0);  // under the row's text, past its symbol
    l->setSpacing(8);
    into->addLayout(l);
    return l;
}

}  // namespace

SetupAssistantPage::SetupAssistantPage(SetupWizardView& wizard) : SetupPage(wizard, 14) {
    m_layout->addWidget(header(QStringLiteral("AI assistant"),
                               QStringLiteral("The launcher uses an AI you already have. Install the one you like in your "
                                              "terminal and log in there; Pellora uses that login. Nothing is sent to us.")));
    summary = label(QString(), textFont(kCaption), true, true);
    m_layout->addWidget(summary);
    failure = label(QString(), textFont(kCallout), false, true);
    setTextColor(failure, red());
    m_layout->addWidget(failure);

    for (Provider p : allProviders) {
        Block block;
        block.box = new QWidget;
        auto* l = new QVBoxLayout(block.box);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(4);
        block.row = new StatusRow(readiness(p).title, QString(), kBody, 6);
        l->addWidget(block.row);
        auto* buttons = buttonRow(l);
        if (p == Provider::gemini) {
            key = new QLineEdit;
            key->setEchoMode(QLineEdit::Password);
            key->setPlaceholderText(QStringLiteral("API key"));
            key->setAccessibleName(QStringLiteral("Gemini API key"));
            key->setFixedWidth(260);
            key->installEventFilter(this);
            save = new QPushButton(QStringLiteral("Save"));
            buttons->addWidget(key);
            buttons->addWidget(save);
            connect(key, &QLineEdit::textChanged, this, [this] { save->setEnabled(!key->text().isEmpty()); });
            connect(save, &QPushButton::clicked, this, [this] {
                const QString typed = key->text();
                key->clear();
                m_wizard.saveGeminiKey(typed);
            });
        } else {
            block.checkAgain = new QPushButton(QStringLiteral("Check again"));
            block.instructions = new QPushButton(QStringLiteral("Setup instructions"));
            buttons->addWidget(block.checkAgain);
            buttons->addWidget(block.instructions);
            connect(block.checkAgain, &QPushButton::clicked, this, [this, p] { m_wizard.checkAgain(p); });
            connect(block.instructions, &QPushButton::clicked, this, [this] {
                m_wizard.openHelp([label = QPointer<QLabel>(notice)](std::optional<QString> reason) {
                    if (label) showNotice(label, reason);
                });
            });
        }
        buttons->addStretch(1);
        m_layout->addWidget(block.box);
        blocks[static_cast<int>(p)] = block;
    }
    save->setEnabled(false);
    notice = noticeLabel();
    m_layout->addWidget(notice);
}

bool SetupAssistantPage::eventFilter(QObject* watched, QEvent* event) {
    // The key field's Return commits nothing, and isn't the guide's "Continue" either.
    if (watched == key && event->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent*>(event)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter) return true;
    }
    return SetupPage::eventFilter(watched, event);
}

void SetupAssistantPage::sync() {
    const auto& settings = Settings::shared();
    QStringList parts;
    for (AssistantRole role : allRoles) parts << roleLabel(role) + QStringLiteral(": ") + providerLabel(settings.provider(role));
    summary->setText(parts.join(QStringLiteral(" · ")) + QStringLiteral(". Change them in Preferences."));

    const auto inUse = settings.providersInUse();
    for (Provider p : allProviders) {
        auto& block = blocks[static_cast<int>(p)];
        block.box->setVisible(std::find(inUse.begin(), inUse.end(), p) != inUse.end());
        const auto info = readiness(p);
        if (p == Provider::gemini) {
            const bool saved = m_wizard.geminiSaved().value_or(false);
            block.row->setOk(saved);
            block.row->setDetail(saved ? QStringLiteral("Saved in your keyring") : info.notFound);
            block.row->setTrailing(std::nullopt);
            continue;
        }
        const auto path = m_wizard.toolPath(p);
        const auto answer = m_wizard.readiness(p);
        const bool ready = m_wizard.toolWorks(p);
        block.row->setOk(ready);
        block.row->setTrailing(ready ? std::optional<QString>(QStringLiteral("Ready")) : std::nullopt);
        if (!path) block.row->setDetail(m_wizard.lookingFor(p) ? QStringLiteral("Looking for it…") : info.notFound);
        else if (!answer) block.row->setDetail(*path + QStringLiteral("\nChecking that it answers…"));
        else if (ready || answer->ready) block.row->setDetail(*path);
        else
            block.row->setDetail(*path + QStringLiteral("\nNot ready: ") + answer->said + u'\n' +
                                 tool_advice::fix(p, answer->said));
    }

    // Where the launcher's "Help" leads: what the failed request's tool said, and what fixes it.
    const auto& failed = m_wizard.lastFailure();
    failure->setVisible(failed.has_value());
    if (failed)
        failure->setText(QStringLiteral("The last request failed. %1: %2\n%3")
                             .arg(readiness(failed->tool).title, failed->said,
                                  tool_advice::fix(failed->tool, failed->said)));
}

SetupSummaryPage::SetupSummaryPage(SetupWizardView& wizard) : SetupPage(wizard, 0) {
    m_layout->addWidget(header(QStringLiteral("You're all set"),
                               QStringLiteral("Here's where things stand. Anything not done still works partly, and you "
                                              "can finish it any time from Pellora's status menu › Setup guide.")));
    // Without a tray host there is no status item to find the menu by.
    menuHint = new QLabel;
    menuHint->setTextFormat(Qt::PlainText);
    menuHint->setWordWrap(true);
    m_layout->addWidget(menuHint);
    for (SetupStep s : {SetupStep::accessibility, SetupStep::automation, SetupStep::folders, SetupStep::shortcuts,
                        SetupStep::assistant}) {
        auto* button = new RowButton(stepTitle(s));
        connect(button, &QAbstractButton::clicked, this, [this, s] { m_wizard.go(s); });
        rows.push_back(button);
        m_layout->addWidget(button);
        m_layout->addWidget(divider());
    }
}

void SetupSummaryPage::sync() {
    menuHint->setVisible(!QSystemTrayIcon::isSystemTrayAvailable());
    // The hot key as registered now, also after it was changed; none when the desktop holds it.
    const auto& recorder = m_wizard.recorder();
    const QString opens = recorder.registered()
                              ? QStringLiteral(" (%1 opens it)").arg(HotKeyChoice::shownTitle(recorder.title()))
                              : QString();
    menuHint->setText(QStringLiteral("No tray shows Pellora's icon on this desktop: right-click the island at the top of "
                                     "the screen%1, or press the Pellora icon at the right of the dashboard's top row, "
                                     "for Pellora's menu.")
                          .arg(opens));
    // The rows stand for the steps between the welcome and the summary, in order.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const bool done = m_wizard.isDone(allSetupSteps[i + 1]);
        auto& row = rows[i]->row();
        row.setOk(done);
        row.setTrailing(done ? std::nullopt : std::optional<QString>(QStringLiteral("Click to finish")));
        rows[i]->setAccessibleDescription(row.accessibleDescription());
    }
}

}  // namespace pellora
