#pragma once

// Finding and starting the programs this application runs by name (xdg-open, a mail client, a
// desktop entry's Exec, a thumbnailer). An empty or relative PATH entry names whatever folder the
// application happens to run in, so a program planted there would be started in place of the
// real one: only PATH's absolute folders count, here and for what is started.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <vector>

namespace pellora::platform::programs {

// PATH's absolute folders, in order and each once; the system's own (/usr/local/bin, /usr/bin,
// /bin) when PATH is unset or names none.
QStringList searchFolders();

// Drops PATH's relative and empty entries from this process's own environment, so that no child
// (a converter, an AI tool, a script they run) looks programs up in whatever folder it starts in.
// PATH is left unset when it names no absolute folder. Called once, before any thread starts.
void keepAbsoluteSearchFolders();

// The program to start for `name`: an absolute path as it stands, a bare name as the first
// executable regular file of that name in searchFolders(). Empty when there is none, and always
// for a relative path ("./x", "bin/x").
QString find(const QString& name);

// This process's environment with PATH made of searchFolders(), for what it starts: a script
// such as xdg-open finds its own helpers through it.
QProcessEnvironment childEnvironment();
// The same as "NAME=value" entries, for posix_spawn.
std::vector<QByteArray> childEnvironmentEntries();

}  // namespace pellora::platform::programs
