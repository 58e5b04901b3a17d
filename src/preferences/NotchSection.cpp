/*
 * Binds the island's switches and size slider to the shared Settings and opens the shelf folder.
 * The switches write their setting directly. The size goes through m_scale: slider and Reset call
 * change(), which updates the widgets, stores the value and then tells notchScaleChanged. Letting
 * go of the slider, or Reset, also asks for a preview.
 */
#include "preferences/NotchSection.h"

#include "core/Settings.h"
#include "dashboard/NowPlaying.h"
#include "dashboard/Shelf.h"
#include "platform/Platform.h"
#include "ui/Screens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace pellora {

namespace {

// The slider moves in steps of 0.05 over 0.8 … 1.4.
constexpr int kStepsPerUnit = 20;
constexpr double kMin = 0.8;
constexpr double kMax = 1.4;

}  // namespace

NotchSection::NotchSection(QWidget* parent)
    : form::FormSection(QStringLiteral("Island"), parent), m_scale(Settings::shared().notchScale()) {
    auto& settings = Settings::shared();
    form::ToggleSwitch* hover = nullptr;
    form::ToggleSwitch* peek = nullptr;
    addRow(form::switchRow(QStringLiteral("Open when the pointer reaches the top of the screen"), settings.hoverToOpen(),
                           &hover));
    addRow(form::switchRow(QStringLiteral("Show the spinning record beside the notch while music plays"),
                           settings.notchPeek(), &peek));
    connect(hover, &QAbstractButton::toggled, this,
            [](bool on) { Settings::shared().d().set(QStringLiteral("hoverToOpen"), on); });
    connect(peek, &QAbstractButton::toggled, this, [](bool on) {
        Settings::shared().d().set(QStringLiteral("notchPeek"), on);
        // Called after the setting is stored, so anything it leads to reads the new value.
        NowPlaying::shared().idle();
    });
    // The record peeks only beside a notch: without one the switch says why, off and disabled,
    // and the setting keeps its value.
    if (const QString noNotch = screens::noNotchReason(); !noNotch.isEmpty()) form::explainUnavailable({peek}, noNotch, *this);

    m_slider = new QSlider(Qt::Horizontal);
    // The slider counts whole steps, 16 (0.8 * 20) to 28 (1.4 * 20). Rounding keeps a product that
    // lands just under a whole number from losing a step.
    m_slider->setRange(int(std::lround(kMin * kStepsPerUnit)), int(std::lround(kMax * kStepsPerUnit)));
    m_slider->setSingleStep(1);
    m_slider->setPageStep(1);
    m_slider->setFixedWidth(160);
    m_slider->setAccessibleName(QStringLiteral("Island size"));
    m_percent = form::label(QString());
    m_percent->setFixedWidth(44);
    m_percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_reset = new QPushButton(QStringLiteral("Reset"));
    m_reset->setAutoDefault(false);
    m_reset->setAccessibleName(QStringLiteral("Reset island size"));
    addRow(form::labeledRow(QStringLiteral("Island size"), {m_slider, m_percent, m_reset}));
    display();
    // Step 21 becomes 1.05. This also runs for keys and the wheel, which don't send sliderReleased
    // and so change the size without a preview.
    connect(m_slider, &QSlider::valueChanged, this, [this](int step) { change(double(step) / kStepsPerUnit); });
    connect(m_slider, &QSlider::sliderReleased, this, [this] { post(true); });
    connect(m_reset, &QPushButton::clicked, this, [this] {
        // The panel still reads the old size when it shows itself; the change then re-frames it.
        post(true);
        change(1.0);
    });

    auto* show = new QPushButton(QStringLiteral("Show in File Manager"));
    show->setAutoDefault(false);
    show->setAccessibleName(QStringLiteral("Show the shelf folder in the file manager"));
    addRow(form::labeledRow(QStringLiteral("Shelf folder"), show));
    connect(show, &QPushButton::clicked, this, [] {
        // Does nothing where there is no file manager service.
        if (const auto& files = platform::services().fileManager) files->showFolder(Shelf::shared().folder());
    });
}

QString NotchSection::percent(double scale) {
    // Rounding matters even for the slider's own steps: 1.15 * 100 comes out slightly below 115
    // and would be cut to 114.
    return QString::number(std::lround(scale * 100)) + u'%';  // halves away from zero
}

void NotchSection::display() {
    // Without the blocker, setValue() would call change() with the rounded step. A stored 0.97
    // (19.4 steps, so 19) would be overwritten with 0.95 just by being shown; as it is, the label
    // says 97%.
    const QSignalBlocker quiet(m_slider);
    m_slider->setValue(int(std::lround(m_scale * kStepsPerUnit)));
    m_percent->setText(percent(m_scale));
    // The exact comparison holds, since Reset passes 1.0 and step 20 divided by 20 is exactly 1.0.
    m_reset->setEnabled(m_scale != 1.0);
}

// The value is stored before post(), so a listener that reads the setting finds the new size. The
// clamp applies to what is stored, not to m_scale.
void NotchSection::change(double scale) {
    m_scale = scale;
    display();
    Settings::shared().d().set(QStringLiteral("notchScale"), std::clamp(scale, kMin, kMax));
    post(false);
}

void NotchSection::post(bool preview) {
    // The callback may be unset; the change is stored all the same.
    if (notchScaleChanged) notchScaleChanged(preview);
}

}  // namespace pellora
