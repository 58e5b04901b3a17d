#pragma once

#include "preferences/FormParts.h"

#include <functional>

class QLabel;
class QPushButton;
class QSlider;

namespace pellora {

// "Island": opening by hover, the record beside the notch, the island's size and the shelf folder.
class NotchSection : public form::FormSection {
    Q_OBJECT
public:
    explicit NotchSection(QWidget* parent = nullptr);

    // Told after every change of the size (false) and when the user lets go of the slider or
    // resets it (true: show the notch at the new size).
    std::function<void(bool preview)> notchScaleChanged;

    // 1.05 is "105%".
    static QString percent(double scale);

private:
    void display();
    // Every change is stored at once and told without a preview.
    void change(double scale);
    void post(bool preview);

    double m_scale;
    QSlider* m_slider;
    QLabel* m_percent;
    QPushButton* m_reset;
};

}  // namespace pellora
