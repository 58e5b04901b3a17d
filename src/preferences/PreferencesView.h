#pragma once

#include <QScrollArea>

#include <functional>

namespace pellora {

class LauncherSection;
class MemoryNotesSection;
class MusicLibrarySection;
class NotchSection;
class ShortcutRecorder;
class ShortcutWheelSection;
class SpotifySection;
class VersionRow;

// The preferences form: the version row, then "Island", "Launcher", "Memory notes", "Shortcut
// wheel", "Spotify" and "Music library". Every control writes its setting the moment it changes.
// The settings are read once, when the form is made; the lists it edits (notes, slices, records)
// and the recorder are followed live.
class PreferencesView : public QScrollArea {
    Q_OBJECT
public:
    explicit PreferencesView(ShortcutRecorder& recorder, QWidget* parent = nullptr);

    // Told when the notch size changes; `preview` asks the notch to show itself at the new size.
    void setNotchScaleChanged(std::function<void(bool preview)> changed);

    VersionRow* versionRow() const { return m_version; }
    NotchSection* notch() const { return m_notch; }
    LauncherSection* launcher() const { return m_launcher; }
    MemoryNotesSection* memoryNotes() const { return m_notes; }
    ShortcutWheelSection* wheel() const { return m_wheel; }
    SpotifySection* spotify() const { return m_spotify; }
    MusicLibrarySection* musicLibrary() const { return m_library; }

protected:
    // Coming on screen reads the notes folder again and asks whether Spotify is installed.
    void showEvent(QShowEvent* event) override;

private:
    VersionRow* m_version;
    NotchSection* m_notch;
    LauncherSection* m_launcher;
    MemoryNotesSection* m_notes;
    ShortcutWheelSection* m_wheel;
    SpotifySection* m_spotify;
    MusicLibrarySection* m_library;
};

}  // namespace pellora
