#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace pellora::platform {

// What the desktop can do to send files somewhere: its mail composer, a phone paired through the
// desktop, a Bluetooth sender. Both calls wait on the desktop's own programs: never on the main
// thread.
class FileSharing {
public:
    struct Way {
        QString id;     // what share() takes
        QString title;  // as a menu shows it ("Email", "Pixel 7 (KDE Connect)")
        bool operator==(const Way&) const = default;
    };

    FileSharing() = default;
    FileSharing(const FileSharing&) = delete;
    FileSharing& operator=(const FileSharing&) = delete;
    virtual ~FileSharing() = default;

    // Told, from any thread, one sentence saying why a hand-over failed only after share() had
    // returned (a sender that took longer than share() waits for it).
    using LateFailure = std::function<void(const QString&)>;

    // The ways there are now, in the order a menu lists them; empty when there is none.
    virtual std::vector<Way> ways() = 0;
    // Hands the files (absolute paths, at least one) to one way. nullopt once handed over, else
    // one sentence saying why not.
    virtual std::optional<QString> share(const QString& wayId, const QStringList& paths, const LateFailure& late) = 0;
};

}  // namespace pellora::platform
