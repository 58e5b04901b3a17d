#pragma once

#include "setup/SetupWizardView.h"

#include <QWidget>

#include <memory>

namespace pellora {

class ShortcutRecorder;

// The setup guide's window: made on the first show and kept when closed, so the guide comes back
// on the step and with the state it was left in. It shares the preferences window's recorder.
class SetupWindow {
public:
    explicit SetupWindow(ShortcutRecorder& recorder, SetupLookups lookups = SetupLookups::system());
    ~SetupWindow();

    ShortcutRecorder& recorder() { return m_recorder; }
    QWidget* window() const { return m_window.get(); }
    SetupWizardView* view() const { return m_view; }
    // How the shortcuts step reaches the app wheel (the shared store and its picker unless set);
    // before the first show.
    void setWheel(SetupWheel wheel) { m_wheel = std::move(wheel); }
    // Called when the guide finds that the failure it shows is no longer true; before the first show.
    std::function<void()> onFailureCleared;

    // Builds the window once; every show puts the hot key in effect's title into the recorder and
    // brings the window to the front.
    void show();
    // The same, at the given step.
    void show(SetupStep step);

private:
    ShortcutRecorder& m_recorder;
    SetupLookups m_lookups;
    SetupWheel m_wheel = SetupWheel::store();
    std::unique_ptr<QWidget> m_window;
    SetupWizardView* m_view = nullptr;  // owned by the window
};

}  // namespace pellora
