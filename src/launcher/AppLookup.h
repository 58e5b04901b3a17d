#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace pellora {

// Turns the name of an app, as a tool call or the model wrote it, into the app's proper name and
// icon for the approval card. A running app wins; otherwise the desktop entries of the
// applications folders are searched by name. Every app found is remembered for the process.
// Main thread only.
class AppLookup {
public:
    struct App {
        QString name;
        QIcon icon;
    };

    // Cached by the text exactly as passed; names not found are searched again next time.
    static std::optional<App> find(const QString& text);

    // The running-app step: the running application the text names, if any. By default the task
    // tools' running app (its name, and the icon of the desktop entry it was started from); an
    // app started from no desktop entry counts as not found here.
    using RunningAppSource = std::function<std::optional<App>(const QString&)>;
    static void setRunningAppSource(RunningAppSource source);

    // The folders of desktop entries, searched in this order: the system's, then the user's.
    static QStringList folders();
    // Replaces them (tests); an empty list goes back to the standard ones.
    static void setFolders(const QStringList& folders);

    // Forgets the cache, an installed running-app source and the folders (tests).
    static void reset();

private:
    static std::optional<App> lookup(const QString& text);
};

}  // namespace pellora
