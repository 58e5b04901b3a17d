#include "setup/SetupWizardView.h"

#include "assistant/ClaudeCLI.h"
#include "assistant/CodexCLI.h"
#include "core/Keychain.h"
#include "core/Settings.h"
#include "core/Updates.h"
#include "platform/Platform.h"
#include "preferences/ShortcutRecorder.h"
#include "setup/Background.h"
#include "setup/FolderAccess.h"
#include "setup/Permissions.h"
#include "setup/SetupBlocks.h"
#include "setup/SetupPages.h"
#include "setup/SetupStepButton.h"
#include "wheels/WheelStore.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace pellora {

namespace {

using namespace setup_blocks;


const QString kGeminiAccount = QStringLiteral("geminiKey");

}  // namespace

SetupLookups SetupLookups::system() {
    return {ClaudeCLI::findBinary, CodexCLI::findBinary,
            [](Provider tool, const QString& path) {
                return tool == Provider::claude ? ClaudeCLI::checkReady(path) : CodexCLI::checkReady(path);
            },
            command_line_tool::forgetLoginShellAnswers};
}

SetupWheel SetupWheel::store(std::function<QStringList()> choose) {
    const auto count = [] {
        int n = 0;
        for (const auto& section : WheelStore::shared().sections()) n += int(section.apps.size());
        return n;
    };
    const auto add = [choose] {
        auto& store = WheelStore::shared();
        if (!choose) return store.addFromPicker();
        const auto picker = std::exchange(store.appChooser, choose);
        store.addFromPicker();
        store.appChooser = picker;
    };
    return {count, add};
}

SetupWizardView::SetupWizardView(ShortcutRecorder& recorder, std::function<void()> onFinish, SetupLookups lookups,
                                 SetupWheel wheel, QWidget* parent)
    : QWidget(parent),
      m_recorder(recorder),
      m_onFinish(std::move(onFinish)),
      m_wheel(std::move(wheel)),
      m_wheelOn(Settings::shared().wheelEnabled()),
      m_hoverOn(Settings::shared().hoverToOpen()) {
    m_lookups[0].find = std::move(lookups.claude);
    m_lookups[1].tool = Provider::codex;
    m_lookups[1].find = std::move(lookups.codex);
    m_check = std::move(lookups.check);
    m_forget = std::move(lookups.forget);
    setFixedSize(kWidth, kHeight);
    setAccessibleName(QStringLiteral("Pellora setup"));
    roomyButtons(this);

    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(makeSidebar());
    root->addWidget(divider(Qt::Vertical));

    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    m_content = new QVBoxLayout(content);
    m_content->setContentsMargins(28, 28, 28, 28);
    m_content->setSpacing(0);
    m_pages = {new SetupWelcomePage(*this),   new SetupAccessibilityPage(*this), new SetupAutomationPage(*this),
               new SetupFoldersPage(*this),   new SetupShortcutsPage(*this),     new SetupAssistantPage(*this),
               new SetupSummaryPage(*this)};
    for (auto* page : m_pages) m_content->addWidget(page);
    m_content->addStretch(1);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);
    column->addWidget(divider());
    column->addWidget(makeFooter());
    root->addLayout(column, 1);

    connect(&permissions(), &Permissions::changed, this, &SetupWizardView::sync);
    connect(&m_recorder, &ShortcutRecorder::changed, this, &SetupWizardView::sync);
    checkGeminiKey();
    sync();
}

SetupWizardView::~SetupWizardView() = default;

QWidget* SetupWizardView::makeSidebar() {
    auto* bar = new Backdrop(0);
    bar->setFixedWidth(230);
    auto* l = new QVBoxLayout(bar);
    l->setContentsMargins(16, 16, 16, 16);
    l->setSpacing(4);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->setContentsMargins(0, 0, 0, 14);
    auto* logo = new Symbol(QStringLiteral("sparkle.magnifyingglass"), palette().color(QPalette::WindowText), 18);
    logo->setAccessibleName(QStringLiteral("Pellora"));
    heading->addWidget(logo);
    heading->addWidget(label(QStringLiteral("Pellora setup"), textFont(kBody, QFont::Bold)));
    heading->addStretch(1);
    l->addLayout(heading);

    for (SetupStep s : allSetupSteps) {
        auto* button = new SetupStepButton(s);
        connect(button, &QAbstractButton::clicked, this, [this, s] { go(s); });
        m_stepButtons[rawValue(s)] = button;
        l->addWidget(button);
    }
    l->addStretch(1);
    l->addWidget(label(QStringLiteral("Pellora needs your OK for a few things. Each step says what and why."),
                       textFont(kCaption), true, true));
    return bar;
}

QWidget* SetupWizardView::makeFooter() {
    auto* footer = new QWidget;
    auto* l = new QHBoxLayout(footer);
    l->setContentsMargins(24, 14, 24, 14);
    m_back = new QPushButton(QStringLiteral("Back"));
    m_skip = new QPushButton(QStringLiteral("Skip for now"));
    m_continue = new QPushButton;
    m_continue->setDefault(true);
    m_stepLabel = label(QString(), textFont(kCaption), true);
    m_stepLabel->setAlignment(Qt::AlignCenter);
    connect(m_back, &QPushButton::clicked, this, [this] { advance(-1); });
    connect(m_skip, &QPushButton::clicked, this, [this] { advance(1); });
    connect(m_continue, &QPushButton::clicked, this, [this] {
        if (m_step == SetupStep::done) {
            if (m_onFinish) m_onFinish();
        } else {
            advance(1);
        }
    });
    // The step number stays centred whether or not "Back" shows.
    auto* left = new QWidget;
    auto* leftLayout = new QHBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(m_back);
    leftLayout->addStretch(1);
    auto* right = new QWidget;
    auto* rightLayout = new QHBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addStretch(1);
    rightLayout->addWidget(m_skip);
    rightLayout->addWidget(m_continue);
    l->addWidget(left, 1);
    l->addWidget(m_stepLabel);
    l->addWidget(right, 1);
    return footer;
}

Permissions& SetupWizardView::permissions() const { return Permissions::shared(); }

SetupWizardView::Lookup& SetupWizardView::lookup(Provider tool) {
    return m_lookups[tool == Provider::codex ? 1 : 0];
}

const SetupWizardView::Lookup& SetupWizardView::lookup(Provider tool) const {
    return m_lookups[tool == Provider::codex ? 1 : 0];
}

std::optional<QString> SetupWizardView::toolPath(Provider tool) const { return lookup(tool).path; }

bool SetupWizardView::lookingFor(Provider tool) const { return lookup(tool).waiting; }

std::optional<command_line_tool::Readiness> SetupWizardView::readiness(Provider tool) const {
    return lookup(tool).readiness;
}

void SetupWizardView::showFailure(const std::optional<QString>& detail) {
    m_lastFailure = detail ? tool_advice::read(*detail) : std::nullopt;
    m_failureAt = ++m_events;
    sync();
}

bool SetupWizardView::toolWorks(Provider tool) const {
    const auto& l = lookup(tool);
    return l.path && l.readiness && l.readiness->ready && !(m_lastFailure && m_lastFailure->tool == tool);
}

int SetupWizardView::wheelApps() const { return m_wheel.appCount ? m_wheel.appCount() : 0; }

QString SetupWizardView::stepText() const {
    return QStringLiteral("Step %1 of %2").arg(rawValue(m_step) + 1).arg(allSetupSteps.size());
}

void SetupWizardView::refresh() {
    permissions().refresh();
    m_missingFolders.clear();
    for (const QString& name : FolderAccess::names()) {
        m_folders[name] = FolderAccess::allowed(name);
        if (!m_folders[name] && !FolderAccess::exists(name)) m_missingFolders << name;
    }
    // A path once found isn't looked up again here; only "Check again" does that.
    for (auto& l : m_lookups)
        if (!l.path && !l.running) startLookup(l, false);
    sync();
}

void SetupWizardView::startLookup(Lookup& l, bool replace) {
    if (!l.find) return;
    l.running = true;
    l.replace = replace;
    l.startedAt = ++m_events;
    const int generation = ++l.generation;
    struct Found {
        std::optional<QString> path;
        std::optional<command_line_tool::Readiness> readiness;
    };
    // A tool that is there may still not work (not signed in): it is asked, as the launcher would.
    auto work = [find = l.find, check = m_check, tool = l.tool] {
        Found found{find(), std::nullopt};
        if (found.path && check) found.readiness = check(tool, *found.path);
        return found;
    };
    background::run<Found>(this, work, [this, &l, generation](Found found) {
        l.running = false;
        if (generation != l.generation || !l.waiting) return;  // answered after its time-out
        l.waiting = false;
        if (found.path || l.replace) {
            l.path = found.path;
            l.readiness = found.readiness;
        }
        // Asked after the request failed and ready now: the failure is no longer what is true.
        if (l.readiness && l.readiness->ready && m_lastFailure && m_lastFailure->tool == l.tool &&
            l.startedAt > m_failureAt) {
            m_lastFailure.reset();
            emit failureCleared();
        }
        sync();
    });
    awaitLookup(l);
}

void SetupWizardView::awaitLookup(Lookup& l) {
    l.waiting = true;
    Scheduler::current().after(seconds(kLookupTimeout), this, [this, &l, generation = l.generation] {
        if (generation != l.generation || !l.waiting) return;
        l.waiting = false;
        if (l.replace) {
            l.path.reset();
            l.readiness.reset();
        }
        sync();
    });
}

void SetupWizardView::checkAgain(Provider tool) {
    if (m_forget) m_forget();
    auto& l = lookup(tool);
    if (l.running) {
        // The look-up under way answers for "Check again", within a time-out of its own.
        l.replace = true;
        if (!l.waiting) awaitLookup(l);
    } else {
        startLookup(l, true);
    }
    sync();
}

void SetupWizardView::checkGeminiKey() {
    const auto defaults = platform::services().defaults;
    answerGeminiKey([defaults] { return defaults && !Settings(defaults).geminiKey().isEmpty(); });
}

void SetupWizardView::saveGeminiKey(const QString& typed) {
    const QString key = typed.trimmed();
    const auto defaults = platform::services().defaults;
    // An empty key deletes the stored one; a failed write shows whatever is stored.
    answerGeminiKey([key, defaults] {
        Keychain::set(key, kGeminiAccount);
        return defaults && !Settings(defaults).geminiKey().isEmpty();
    });
}

void SetupWizardView::answerGeminiKey(std::function<bool()> saved) {
    // A keyring that doesn't answer in time holds no key as far as the guide can tell.
    background::run<bool>(this, kLookupTimeout, std::move(saved), [this](std::optional<bool> answer) {
        m_geminiSaved = answer.value_or(false);
        sync();
    });
}

void SetupWizardView::go(SetupStep s) {
    m_step = s;
    m_visited.insert(s);
    // Whether a found tool still answers is asked again each time its step is shown: a login may
    // have run out or been made since.
    if (s == SetupStep::assistant)
        for (auto& l : m_lookups)
            if (l.path && !l.running) startLookup(l, false);
    refresh();
}

void SetupWizardView::advance(int by) {
    const int to = std::clamp(rawValue(m_step) + by, 0, int(allSetupSteps.size()) - 1);
    go(allSetupSteps[to]);
}

bool SetupWizardView::isDone(SetupStep s) const {
    const auto& perms = permissions();
    switch (s) {
    case SetupStep::welcome: return m_visited.count(SetupStep::accessibility) > 0;
    case SetupStep::accessibility: return perms.accessibility();
    case SetupStep::automation: {
        const auto targets = perms.installedTargets();
        return std::none_of(targets.begin(), targets.end(), [&](const auto& t) { return perms.needsGrant(t); });
    }
    case SetupStep::folders:
        return std::all_of(FolderAccess::names().begin(), FolderAccess::names().end(),
                           [&](const QString& name) { return m_folders.value(name, false); });
    // A hot key the desktop holds opens nothing: the step isn't done while none works.
    case SetupStep::shortcuts:
        return m_recorder.registered() && (m_visited.count(SetupStep::assistant) || m_visited.count(SetupStep::done));
    case SetupStep::assistant: {
        const auto providers = Settings::shared().providersInUse();
        return std::all_of(providers.begin(), providers.end(), [&](Provider p) {
            if (p == Provider::gemini) return m_geminiSaved.value_or(false);
            return toolWorks(p);
        });
    }
    case SetupStep::done: return false;
    }
    return false;
}

void SetupWizardView::allowFolders() {
    QPointer<SetupWizardView> self(this);
    FolderAccess::request([self] {
        if (!self) return;
        self->m_foldersAsked = true;
        self->refresh();
    });
}

void SetupWizardView::setWheelOn(bool on) {
    m_wheelOn = on;
    Settings::shared().d().set(QStringLiteral("wheelEnabled"), on);
}

void SetupWizardView::setHoverOn(bool on) {
    m_hoverOn = on;
    Settings::shared().d().set(QStringLiteral("hoverToOpen"), on);
}

void SetupWizardView::addWheelApps() {
    if (m_wheel.addFromPicker) m_wheel.addFromPicker();
    sync();
}

void SetupWizardView::openHelp(std::function<void(std::optional<QString>)> done) {
    const auto& workspace = platform::services().workspace;
    if (!workspace) return done(QStringLiteral("Opening web pages isn't available on this system."));
    workspace->openInDefaultBrowserLater(Updates::siteURL().resolved(QUrl(QStringLiteral("help"))), std::move(done));
}

void SetupWizardView::sync() {
    for (SetupStep s : allSetupSteps) {
        m_stepButtons[rawValue(s)]->setState(s == m_step, isDone(s));
        m_pages[rawValue(s)]->setVisible(s == m_step);
    }
    page(m_step).sync();
    m_stepLabel->setText(stepText());
    m_back->setVisible(m_step != SetupStep::welcome);
    m_skip->setVisible(m_step != SetupStep::welcome && m_step != SetupStep::done && !isDone(m_step));
    m_continue->setText(m_step == SetupStep::welcome ? QStringLiteral("Get started")
                        : m_step == SetupStep::done  ? QStringLiteral("Start using Pellora")
                                                     : QStringLiteral("Continue"));
}

void SetupWizardView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_timer) m_timer = Scheduler::current().every(seconds(kRefreshInterval), this, [this] { refresh(); });
    if (!focusWidget()) setFocus();
    refresh();
}

void SetupWizardView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_timer.reset();  // nothing to keep live while no one looks
}

void SetupWizardView::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        m_continue->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace pellora
