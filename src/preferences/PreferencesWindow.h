#pragma once

#include "preferences/ShortcutRecorder.h"

#include <QWidget>

#include <memory>

namespace pellora {

// The preferences window's owner: the window is made on the first show and kept when closed.
// It holds the process's only shortcut recorder.
class PreferencesWindow {
public:
    PreferencesWindow();
    ~PreferencesWindow();

    ShortcutRecorder& recorder() { return *m_recorder; }
    QWidget* window() const { return m_window.get(); }

    // Builds the window once; every show puts the stored hot key's title into the recorder and
    // brings the window to the front.
    void show();

private:
    std::unique_ptr<ShortcutRecorder> m_recorder;
    std::unique_ptr<QWidget> m_window;
};

}  // namespace pellora
