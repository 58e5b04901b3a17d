#pragma once

#include "preferences/ShortcutRecorder.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace pellora {

class PreferencesView;

// The preferences window's owner: the window and its form are made on the first show and kept
// when closed. It holds the process's only shortcut recorder.
class PreferencesWindow {
public:
    PreferencesWindow();
    ~PreferencesWindow();

    ShortcutRecorder& recorder() { return *m_recorder; }
    QWidget* window() const { return m_window.get(); }
    PreferencesView* view() const { return m_view; }

    // Told when the form changes the notch size (the application passes it on to the notch);
    // set before the first show.
    std::function<void(bool preview)> onNotchScaleChanged;

    // Builds the window once; every show puts the stored hot key's title into the recorder and
    // brings the window to the front.
    void show();

private:
    std::unique_ptr<ShortcutRecorder> m_recorder;
    std::unique_ptr<QWidget> m_window;
    PreferencesView* m_view = nullptr;
};

}  // namespace pellora
