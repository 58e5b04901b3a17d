#pragma once

#include <QWidget>

#include <memory>

namespace pellora {

class ShortcutRecorder;

// The first-run setup guide's owner: the window is made on the first show and kept when closed.
// It shares the preferences window's recorder.
class SetupWindow {
public:
    explicit SetupWindow(ShortcutRecorder& recorder);
    ~SetupWindow();

    ShortcutRecorder& recorder() { return m_recorder; }
    QWidget* window() const { return m_window.get(); }

    // Builds the window once; every show puts the stored hot key's title into the recorder and
    // brings the window to the front.
    void show();

private:
    ShortcutRecorder& m_recorder;
    std::unique_ptr<QWidget> m_window;
};

}  // namespace pellora
