#pragma once

// The outside command-line tools a conversion may need: how each is found on disk, shown and
// installed.

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace pellora {

// Raw values are the case names; the order is the order of allEngines.
enum class Engine { ffmpeg, pandoc, libreOffice, calibre, ghostscript, imageMagick, cwebp, assimp, libraw };
inline constexpr std::array<Engine, 9> allEngines{Engine::ffmpeg,      Engine::pandoc,      Engine::libreOffice,
                                                  Engine::calibre,     Engine::ghostscript, Engine::imageMagick,
                                                  Engine::cwebp,       Engine::assimp,      Engine::libraw};

QString rawValue(Engine e);

namespace engine {

// Exactly one of the raw values (letter case included); nullopt for any other text.
std::optional<Engine> fromRaw(const QString& raw);

// The executable's file name ("magick" for ImageMagick, whose Debian program "convert" is also
// looked for; "dcraw_emu" for LibRaw, with "dcraw" after it).
QString executable(Engine e);
// The name shown to the user.
QString title(Engine e);
// The command that installs it.
QString install(Engine e);

// The first candidate that is an executable file: the vendor's own install where the tool has one,
// then the executable in each search folder; for ImageMagick "magick" in every folder before
// "convert" in every folder, for LibRaw "dcraw_emu" before "dcraw". Looked up afresh on every call: no cache, no PATH.
std::optional<QString> path(Engine e);

// The folders searched, in order: "/opt/homebrew/bin", "/usr/local/bin", "/opt/local/bin",
// "/usr/bin".
QStringList searchFolders();
// Tests put their own folders in place of the standard ones (and of the vendor installs) and
// restore them with nullopt. Safe to call while other threads look tools up.
void setSearchFolders(std::optional<QStringList> folders);

}  // namespace engine

}  // namespace pellora
