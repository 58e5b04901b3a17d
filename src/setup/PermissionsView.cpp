#include "setup/PermissionsView.h"

#include "setup/Permissions.h"
#include "ui/Spinner.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace pellora {

namespace {

using namespace setup_blocks;

constexpr int kListHeight = 320;


const QString kAccessibilityWhy = QStringLiteral("Letting tasks see and press the buttons, menus and fields of your other apps");

}  // namespace

PermissionsView::PermissionsView(Permissions& perms, std::function<void()> onDone, QWidget* parent)
    : QWidget(parent), m_perms(perms), m_onDone(std::move(onDone)) {
    setFixedWidth(kWidth + 2 * kMargin);
    setAccessibleName(QStringLiteral("Pellora permissions"));
    roomyButtons(this);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    l->setSpacing(14);
    l->setSizeConstraint(QLayout::SetFixedSize);

    l->addWidget(label(QStringLiteral("Let Pellora work with your apps"), textFont(kTitle2, QFont::DemiBold)));
    const bool consents = perms.automationUnavailableReason().isEmpty();
    intro = label(
        consents ? QStringLiteral("Grant everything once now and you won't be asked again while you work. The system shows "
                                  "a prompt for each app; apps that aren't open are started in the background for a "
                                  "moment and closed again.")
                 : QStringLiteral("Linux asks no consent before Pellora works with the apps below: they are ready. Only "
                                  "Accessibility needs switching on."),
        textFont(kCallout), true, true);
    intro->setFixedWidth(kWidth);
    l->addWidget(intro);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("list"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedWidth(kWidth);
    auto* card = new Backdrop(8);
    m_card = new QVBoxLayout(card);
    m_card->setContentsMargins(10, 0, 10, 0);
    m_card->setSpacing(0);
    accessibilityRow = new StatusRow(QStringLiteral("Accessibility"), kAccessibilityWhy, kBody, 7);
    m_card->addWidget(accessibilityRow);
    scroll->setWidget(card);
    l->addWidget(scroll);

    auto* note = label(QStringLiteral("For music playing in a browser tab, Pellora uses the browser's media controls, so "
                                      "there is nothing to turn on in the browser."),
                       textFont(kCaption), true, true);
    note->setFixedWidth(kWidth);
    l->addWidget(note);

    // The bar keeps the window's width: a long progress text wraps instead.
    auto* barBox = new QWidget;
    barBox->setFixedWidth(kWidth);
    auto* bar = new QHBoxLayout(barBox);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(8);
    spinner = progressSpinner();
    progress = label(QString(), textFont(kCaption), true, true);
    openAutomation = new QPushButton(QStringLiteral("Open Automation Settings"));
    openAccessibility = new QPushButton(QStringLiteral("Open Accessibility Settings"));
    done = new QPushButton;
    stop = new QPushButton(QStringLiteral("Stop"));
    grantAll = new QPushButton(QStringLiteral("Grant All"));
    grantAll->setDefault(true);
    bar->addWidget(spinner);
    bar->addWidget(progress, 1);
    bar->addStretch();  // keeps the buttons at their own widths, on the right, while no pass runs
    for (auto* b : {openAutomation, openAccessibility, done, stop, grantAll}) bar->addWidget(b);
    l->addWidget(barBox);
    notice = noticeLabel();
    notice->setFixedWidth(kWidth);
    notice->setAlignment(Qt::AlignRight);
    l->addWidget(notice);

    connect(openAutomation, &QPushButton::clicked, this, [this] { openSettings(QStringLiteral("Privacy_Automation")); });
    connect(openAccessibility, &QPushButton::clicked, this,
            [this] { openSettings(QStringLiteral("Privacy_Accessibility")); });
    connect(done, &QPushButton::clicked, this, [this] {
        if (m_onDone) m_onDone();
    });
    connect(stop, &QPushButton::clicked, this, [this] { m_perms.stop(); });
    connect(grantAll, &QPushButton::clicked, this, [this] { m_perms.requestAll(); });
    connect(&m_perms, &Permissions::changed, this, &PermissionsView::sync);
    sync();
}

PermissionsView::~PermissionsView() = default;

PermissionsView::Look PermissionsView::look(bool granted, bool denied, bool noAnswer) const {
    if (granted) return {QStringLiteral("checkmark.circle.fill"), green(), QStringLiteral("Allowed")};
    if (denied) return {QStringLiteral("xmark.circle.fill"), red(), QStringLiteral("Denied — allow in Settings")};
    if (noAnswer) return {QStringLiteral("exclamationmark.circle"), orange(), QStringLiteral("No answer — press Grant All again")};
    return {QStringLiteral("circle"), secondary(this), QStringLiteral("Not yet asked")};
}

void PermissionsView::rebuildRows() {
    const auto targets = m_perms.installedTargets();
    QStringList ids;
    for (const auto& t : targets) ids << t.bundleID;
    if (ids == m_shown) return;
    // Everything after the accessibility row goes; the targets' rows come back in table order.
    while (m_card->count() > 1) {
        auto* item = m_card->takeAt(1);
        delete item->widget();
        delete item;
    }
    targetRows.clear();
    for (const auto& t : targets) {
        m_card->addWidget(divider());
        auto* row = new StatusRow(t.name, t.why, kBody, 7);
        targetRows.push_back(row);
        m_card->addWidget(row);
    }
    m_shown = ids;
}

void PermissionsView::fitList() {
    // As tall as the rows with their texts now, up to the list's limit.
    auto* scroll = findChild<QScrollArea*>(QStringLiteral("list"));
    QWidget* card = scroll->widget();
    m_card->activate();
    const int height = card->hasHeightForWidth() ? card->heightForWidth(kWidth) : card->sizeHint().height();
    scroll->setFixedHeight(std::min(kListHeight, height));
}

void PermissionsView::sync() {
    rebuildRows();
    const auto apply = [](StatusRow* row, const Look& look) {
        row->setState(look.symbol, look.color);
        row->setTrailing(look.text);
    };
    apply(accessibilityRow, look(m_perms.accessibility(), false, false));
    const auto targets = m_perms.installedTargets();
    const QString reason = m_perms.automationUnavailableReason();
    for (std::size_t i = 0; i < targets.size() && i < targetRows.size(); ++i) {
        if (!reason.isEmpty()) {
            // Nothing to grant: the app can be driven now, so the row reads as done.
            apply(targetRows[i], {QStringLiteral("checkmark.circle.fill"), green(), QStringLiteral("Needs no consent")});
            targetRows[i]->setAccessibleDescription(targets[i].why + QStringLiteral(", ") + reason);
            continue;
        }
        const auto s = m_perms.state(targets[i].bundleID);
        apply(targetRows[i], look(s == Permissions::State::granted, s == Permissions::State::denied,
                                  s == Permissions::State::noAnswer));
    }

    const bool busy = m_perms.busy();
    const bool all = m_perms.everythingGranted();
    spinner->setVisible(busy);
    progress->setVisible(busy);
    progress->setText(m_perms.progress());
    openAutomation->setVisible(m_perms.anyDenied());
    openAccessibility->setVisible(!m_perms.accessibility());
    done->setText(all ? QStringLiteral("Done") : QStringLiteral("Later"));
    stop->setVisible(busy);
    grantAll->setVisible(!busy && !all);
    fitList();
}

void PermissionsView::openSettings(const QString& anchor) {
    showNotice(notice, m_perms.openPrivacySettings(anchor));
}

void PermissionsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_timer) m_timer = Scheduler::current().every(seconds(kRefreshInterval), this, [this] { m_perms.refresh(); });
    if (!focusWidget()) setFocus();
    m_perms.refresh();
}

void PermissionsView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_timer.reset();
}

void PermissionsView::keyPressEvent(QKeyEvent* event) {
    // Return is "Grant All"'s alone: while a pass runs there is no default button.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (grantAll->isVisible()) grantAll->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace pellora
