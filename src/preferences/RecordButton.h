#pragma once

#include <QPushButton>

namespace pellora {

class ShortcutRecorder;

// The record control of the recorder's hosts: it shows the hot key (in Linux names) or, while
// recording, the prompt; pressing it starts recording, or ends it with the stored hot key.
class RecordButton : public QPushButton {
    Q_OBJECT
public:
    explicit RecordButton(ShortcutRecorder& recorder, QWidget* parent = nullptr);

    static QString prompt();

private:
    void refresh();

    ShortcutRecorder& m_recorder;
};

}  // namespace pellora
