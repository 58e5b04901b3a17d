#pragma once

#include "preferences/FormParts.h"

namespace pellora {

// "Spotify": whether records play in the Spotify app, which only an installed app can.
class SpotifySection : public form::FormSection {
    Q_OBJECT
public:
    explicit SpotifySection(QWidget* parent = nullptr);

    // Asks again whether the app is installed.
    void refresh();
    form::ToggleSwitch* toggle() const { return m_toggle; }

    static QString installedFooter();
    static QString missingFooter();

private:
    form::ToggleSwitch* m_toggle = nullptr;
};

}  // namespace pellora
