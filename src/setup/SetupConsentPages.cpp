// The welcome page and the three consent pages of the setup guide.
#include "core/HotKeyChoice.h"
#include "preferences/ShortcutRecorder.h"
#include "setup/FolderAccess.h"
#include "setup/Permissions.h"
#include "setup/SetupPages.h"
#include "setup/SetupWizardView.h"
#include "ui/Spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace pellora {

namespace {

using namespace setup_blocks;

QWidget* hbox(QBoxLayout* into, int spacing = 10) {
    auto* box = new QWidget;
    auto* l = new QHBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    into->addWidget(box);
    return box;
}

}  // namespace

SetupPage::SetupPage(SetupWizardView& wizard, int spacing) : m_wizard(wizard) {
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(spacing);
}

SetupWelcomePage::SetupWelcomePage(SetupWizardView& wizard) : SetupPage(wizard, 0) {
    m_layout->addWidget(header(
        QStringLiteral("Let's set up Pellora"),
        QStringLiteral("It takes about a minute. Pellora puts a launcher, an app wheel, music and a file shelf in an "
                       "island at the top of your screen, and a few of those need your OK first. You'll see every "
                       "permission here before anything is switched on.")));
    auto* features = new QVBoxLayout;
    features->setSpacing(12);
    const QString option = HotKeyChoice::shownTitle(QStringLiteral("⌥"));
    features->addWidget(feature(QStringLiteral("magnifyingglass"), QStringLiteral("Launcher"), QString(), &launcher));
    features->addWidget(feature(QStringLiteral("circle.grid.3x3"), QStringLiteral("App wheel"),
                                QStringLiteral("Hold %1 and move toward an app to open it.").arg(option)));
    features->addWidget(feature(QStringLiteral("music.note"), QStringLiteral("Music and shelf"),
                                QStringLiteral("Move to the top of the screen to control music and keep files handy.")));
    m_layout->addLayout(features);
}

void SetupWelcomePage::sync() {
    // The key that works now; where none does, the page says so instead of naming a dead one.
    const auto& recorder = m_wizard.recorder();
    const QString key = HotKeyChoice::shownTitle(recorder.title());
    // A first start says here which key stands in for a held default, in place of a toast over this page.
    if (!recorder.registered())
        launcher->setText(QStringLiteral("%1 is taken on this desktop: pick a key of your own under Your shortcuts, "
                                         "then press it and type what you want to open, or ask a question.")
                              .arg(key));
    else if (recorder.note())
        launcher->setText(QStringLiteral("%1 is held by the desktop, so press %2 and type what you want to open, or ask "
                                         "a question.")
                              .arg(HotKeyChoice::all().front().shown(), key));
    else
        launcher->setText(QStringLiteral("Press %1 and type what you want to open, or ask a question.").arg(key));
}

SetupAccessibilityPage::SetupAccessibilityPage(SetupWizardView& wizard) : SetupPage(wizard, 0) {
    m_layout->addWidget(
        header(QStringLiteral("Accessibility"),
               QStringLiteral("Lets Pellora see and press the buttons, menus and fields of your other apps when it "
                              "carries out a task for you.")));
    row = new StatusRow(QStringLiteral("Accessibility"), QStringLiteral("Desktop settings › Accessibility"), kBody, 6);
    m_layout->addWidget(row);

    actions = new QWidget;
    auto* l = new QVBoxLayout(actions);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    auto* buttons = hbox(l);
    buttons->layout()->setContentsMargins(0, 10, 0, 0);
    buttons->layout()->setSpacing(6);
    allow = new QPushButton(QStringLiteral("Allow Accessibility"));
    makeProminent(allow);
    openSettings = new QPushButton(QStringLiteral("Open Accessibility Settings"));
    buttons->layout()->addWidget(allow);
    buttons->layout()->addWidget(openSettings);
    static_cast<QHBoxLayout*>(buttons->layout())->addStretch(1);
    addInset(l, label(QStringLiteral("“Allow Accessibility” switches on the desktop's accessibility support for your "
                                     "session. This page updates by itself."),
                      textFont(kCaption), true, true),
             8);
    notice = noticeLabel();
    addInset(l, notice, 6);
    m_layout->addWidget(actions);

    connect(allow, &QPushButton::clicked, this, [this] { m_wizard.permissions().requestAccessibility(); });
    connect(openSettings, &QPushButton::clicked, this, [this] {
        showNotice(notice, m_wizard.permissions().openPrivacySettings(QStringLiteral("Privacy_Accessibility")));
    });
}

void SetupAccessibilityPage::sync() {
    const bool trusted = m_wizard.permissions().accessibility();
    row->setOk(trusted);
    row->setTrailing(trusted ? QStringLiteral("Allowed") : QStringLiteral("Not yet allowed"));
    actions->setVisible(!trusted);
}

SetupAutomationPage::SetupAutomationPage(SetupWizardView& wizard) : SetupPage(wizard, 0) {
    const bool consents = wizard.permissions().automationUnavailableReason().isEmpty();
    m_layout->addWidget(header(
        QStringLiteral("Control your apps"),
        consents ? QStringLiteral("Pellora opens links, windows and music in your other apps. The system asks once per "
                                  "app. Apps that aren't open are started in the background for a moment and closed again.")
                 : QStringLiteral("Pellora opens links, windows and music in your other apps.")));
    auto* rowsWidget = new QWidget;
    m_rowsBox = new QVBoxLayout(rowsWidget);
    m_rowsBox->setContentsMargins(0, 0, 0, 0);
    m_rowsBox->setSpacing(0);
    m_layout->addWidget(rowsWidget);

    bar = hbox(m_layout);
    bar->layout()->setContentsMargins(0, 12, 0, 0);
    progressBox = new QWidget;
    auto* progressLayout = new QHBoxLayout(progressBox);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progressLayout->setSpacing(10);
    spinner = progressSpinner();
    progress = label(QString(), textFont(kCaption), true);
    stop = new QPushButton(QStringLiteral("Stop"));
    progressLayout->addWidget(spinner);
    progressLayout->addWidget(progress);
    progressLayout->addWidget(stop);
    allowAll = new QPushButton(QStringLiteral("Allow all apps"));
    makeProminent(allowAll);
    openSettings = new QPushButton(QStringLiteral("Open Automation settings"));
    bar->layout()->addWidget(progressBox);
    bar->layout()->addWidget(allowAll);
    bar->layout()->addWidget(openSettings);
    static_cast<QHBoxLayout*>(bar->layout())->addStretch(1);

    notice = noticeLabel();
    addInset(m_layout, notice, 6);
    reason = label(QString(), textFont(kCaption), true, true);
    addInset(m_layout, reason, 10);
    addInset(m_layout,
             label(QStringLiteral("For music in a browser tab, Pellora uses the browser's media controls, so there is "
                                  "nothing to switch on in the browser."),
                   textFont(kCaption), true, true),
             10);

    connect(stop, &QPushButton::clicked, this, [this] { m_wizard.permissions().stop(); });
    connect(allowAll, &QPushButton::clicked, this, [this] { m_wizard.permissions().requestAll(); });
    connect(openSettings, &QPushButton::clicked, this, [this] {
        showNotice(notice, m_wizard.permissions().openPrivacySettings(QStringLiteral("Privacy_Automation")));
    });
}

void SetupAutomationPage::sync() {
    auto& perms = m_wizard.permissions();
    const auto targets = perms.installedTargets();
    QStringList ids;
    for (const auto& t : targets) ids << t.bundleID;
    if (ids != m_shown) {
        while (auto* item = m_rowsBox->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        rows.clear();
        for (const auto& t : targets) {
            auto* r = new StatusRow(t.name, t.why, kBody, 6);
            rows.push_back(r);
            m_rowsBox->addWidget(r);
            m_rowsBox->addWidget(divider());
        }
        m_shown = ids;
    }
    const QString why = perms.automationUnavailableReason();
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const auto s = perms.state(targets[i].bundleID);
        // A target that needs no consent can be driven now: done, with the reason.
        rows[i]->setOk(s == Permissions::State::granted || !why.isEmpty());
        if (!why.isEmpty()) rows[i]->setTrailing(QStringLiteral("Needs no consent"));
        else if (s == Permissions::State::granted) rows[i]->setTrailing(QStringLiteral("Allowed"));
        else if (s == Permissions::State::denied) rows[i]->setTrailing(QStringLiteral("Denied"));
        else rows[i]->setTrailing(std::nullopt);
    }
    const bool busy = perms.busy();
    const bool waiting = std::any_of(targets.begin(), targets.end(), [&](const auto& t) { return perms.needsGrant(t); });
    progressBox->setVisible(busy);
    progress->setText(perms.progress());
    allowAll->setVisible(!busy && waiting);
    bar->setVisible(busy || waiting);
    openSettings->setVisible(!busy && waiting && perms.anyDenied());
    reason->setText(why.isEmpty() ? QString() : why + u'.');
    reason->setVisible(!why.isEmpty() && !targets.empty());
}

SetupFoldersPage::SetupFoldersPage(SetupWizardView& wizard) : SetupPage(wizard, 0) {
    m_layout->addWidget(header(QStringLiteral("Files and folders"),
                               QStringLiteral("Needed to convert files you select on your Desktop, in Documents or in "
                                              "Downloads, and to save results next to them. Linux asks no consent for "
                                              "folders: Pellora checks that it can read them.")));
    auto* list = new QVBoxLayout;
    list->setSpacing(0);
    for (const QString& name : FolderAccess::names()) {
        auto* r = new StatusRow(name, QString(), kBody, 6);
        r->setToolTip(FolderAccess::path(name));
        rows.push_back(r);
        list->addWidget(r);
        list->addWidget(divider());
    }
    m_layout->addLayout(list);

    actions = new QWidget;
    auto* l = new QVBoxLayout(actions);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    allow = new QPushButton(QStringLiteral("Allow folders"));
    makeProminent(allow);
    auto* buttons = hbox(l);
    buttons->layout()->setContentsMargins(0, 12, 0, 0);
    buttons->layout()->addWidget(allow);
    static_cast<QHBoxLayout*>(buttons->layout())->addStretch(1);
    addInset(l,
             label(QStringLiteral("A folder that is missing or can't be read shows an empty circle: create it, or let "
                                  "yourself read it in your file manager's Properties › Permissions."),
                   textFont(kCaption), true, true),
             8);
    notice = label(QString(), textFont(kCallout), false, true);
    setTextColor(notice, red());
    notice->hide();
    addInset(l, notice, 8);
    m_layout->addWidget(actions);
    connect(allow, &QPushButton::clicked, this, [this] { m_wizard.allowFolders(); });
}

void SetupFoldersPage::sync() {
    const auto& folders = m_wizard.folders();
    const auto& absent = m_wizard.missingFolders();
    bool missing = folders.isEmpty();
    QStringList lines;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const QString& name = FolderAccess::names()[qsizetype(i)];
        const bool ok = folders.value(name, false);
        rows[i]->setOk(ok);
        rows[i]->setTrailing(ok                    ? std::optional<QString>(QStringLiteral("Allowed"))
                             : absent.contains(name) ? std::optional<QString>(QStringLiteral("Missing"))
                                                     : std::nullopt);
        missing = missing || !ok;
        if (ok || !folders.contains(name)) continue;
        lines << (absent.contains(name) ? QStringLiteral("%1 doesn't exist (%2): create it, then press Allow folders again.")
                                        : QStringLiteral("%1 can't be read (%2): let yourself read it, then press Allow "
                                                         "folders again."))
                     .arg(name, FolderAccess::path(name));
    }
    actions->setVisible(missing);
    // What "Allow folders" couldn't do is said, folder by folder; the others are allowed.
    notice->setText(lines.join(u'\n'));
    notice->setVisible(m_wizard.foldersAsked() && !lines.isEmpty());
}

}  // namespace pellora
