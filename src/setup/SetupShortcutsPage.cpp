#include "core/HotKeyChoice.h"
#include "preferences/RecordButton.h"
#include "setup/SetupPages.h"
#include "setup/SetupWizardView.h"
#include "preferences/ShortcutRecorder.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace pellora {

namespace {

using namespace setup_blocks;

// A labelled row: the label on the left, the controls on the right.
QHBoxLayout* labelled(QFormLayout* form, const QString& text) {
    auto* controls = new QHBoxLayout;
    controls->setSpacing(8);
    form->addRow(label(text, textFont(kBody)), controls);
    return controls;
}

}  // namespace

SetupShortcutsPage::SetupShortcutsPage(SetupWizardView& wizard) : SetupPage(wizard, 14) {
    m_layout->addWidget(header(QStringLiteral("Your shortcuts"),
                               QStringLiteral("Choose how you open things. You can change all of this later in Preferences.")));
    // The header keeps its own gap below.
    m_layout->setSpacing(14);
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form->setFormAlignment(Qt::AlignLeft | Qt::AlignTop);
    form->setHorizontalSpacing(16);
    form->setVerticalSpacing(12);

    auto* launcher = labelled(form, QStringLiteral("Open the launcher"));
    record = new RecordButton(wizard.recorder());
    record->setMinimumWidth(130);
    reset = new QPushButton(QStringLiteral("Reset"));
    launcher->addWidget(record);
    launcher->addWidget(reset);
    launcher->addStretch(1);
    error = label(QString(), textFont(kCaption), false, true);
    setTextColor(error, red());
    error->hide();
    form->addRow(QString(), error);
    // Which key stands in for one the desktop holds.
    note = label(QString(), textFont(kCaption), false, true);
    note->hide();
    form->addRow(QString(), note);
    m_layout->addLayout(form);

    const QString option = HotKeyChoice::shownTitle(QStringLiteral("⌥"));
    wheel = new QCheckBox(QStringLiteral("Hold %1 to open the app wheel").arg(option));
    wheel->setFont(textFont(kBody));
    wheel->setChecked(wizard.wheelOn());
    hover = new QCheckBox(QStringLiteral("Open the island when the pointer reaches the top of the screen"));
    hover->setFont(textFont(kBody));
    hover->setChecked(wizard.hoverOn());
    m_layout->addWidget(wheel);
    m_layout->addWidget(hover);

    auto* appsForm = new QFormLayout;
    appsForm->setHorizontalSpacing(16);
    auto* appsRow = labelled(appsForm, QStringLiteral("Apps on the wheel"));
    apps = label(QString(), textFont(kBody), true);
    addApps = new QPushButton;
    appsRow->addWidget(apps);
    appsRow->addWidget(addApps);
    appsRow->addStretch(1);
    m_layout->addLayout(appsForm);

    hint = label(QString(), textFont(kCaption), true, true);
    m_layout->addWidget(hint);

    connect(reset, &QPushButton::clicked, this, [this] { m_wizard.recorder().reset(); });
    connect(wheel, &QCheckBox::toggled, this, [this](bool on) { m_wizard.setWheelOn(on); });
    connect(hover, &QCheckBox::toggled, this, [this](bool on) { m_wizard.setHoverOn(on); });
    connect(addApps, &QPushButton::clicked, this, [this] { m_wizard.addWheelApps(); });
}

void SetupShortcutsPage::sync() {
    const auto& recorder = m_wizard.recorder();
    const QString shown = HotKeyChoice::shownTitle(recorder.title());
    reset->setEnabled(recorder.canReset());
    error->setText(recorder.error().value_or(QString()));
    error->setVisible(recorder.error().has_value());
    note->setText(recorder.note().value_or(QString()));
    note->setVisible(recorder.note().has_value() && !recorder.error().has_value());

    const int n = m_wizard.wheelApps();
    apps->setText(n > 0 ? QStringLiteral("%1 added").arg(n) : QStringLiteral("None yet"));
    addApps->setText(n > 0 ? QStringLiteral("Add more…") : QStringLiteral("Add apps…"));
    // A hot key the desktop holds would do nothing: only the wheel is offered to try then.
    const QString option = HotKeyChoice::shownTitle(QStringLiteral("⌥"));
    hint->setText(recorder.registered()
                      ? QStringLiteral("Try it after setup: press %1, or hold %2 for the wheel.").arg(shown, option)
                      : QStringLiteral("Try it after setup: hold %1 for the wheel.").arg(option));
}

}  // namespace pellora
