#pragma once

#include <QObject>
#include <QRectF>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QMimeData;
class QThreadPool;

namespace pellora {

// The dashboard's shelf: one private folder of files that were dropped on the island, pasted
// into it or sent from the smart wheel. The folder is the shelf; `items` is rebuilt from it.
// Main thread only; the copies and writes run one at a time on a background queue, and the
// folder is listed there after them, so the main thread never waits on the file system for them.
class Shelf : public QObject {
    Q_OBJECT
public:
    // What a paste took. `added` is true when anything is being put on the shelf (the copies
    // finish later); `notAdded` says, one short clause each, what was left out and why
    // ("“a.txt” doesn't exist"). Files already on the shelf are left out silently.
    struct PasteResult {
        bool added = false;
        QStringList notAdded;
        explicit operator bool() const { return added; }
        // One sentence naming the first few of `notAdded`; empty when nothing was left out.
        QString problems() const;
    };
    // Whether paste() itself tells the user (through `failed`) what it left out, or leaves that
    // to the caller, which shows the result.
    enum class Report { bySignal, toCaller };

    // The caches folder plus "dev.corvane.pellora/Shelf"; created here, then listed.
    Shelf();
    // Never waits on a copy: a running copy is told to stop and left behind if it doesn't.
    ~Shelf() override;

    static Shelf& shared();
    static void resetShared();

    const QString& folder() const { return m_folder; }
    // The folder's visible entries, newest first.
    const std::vector<QUrl>& items() const { return m_items; }

    bool dropTargeted() const { return m_dropTargeted; }
    // Written only by the notch's drop target; the shelf view draws a highlight while it is true.
    void setDropTargeted(bool v);

    // Where the shelf view last laid out each file and the whole grid, in the island's view
    // coordinates (origin at the top left). Written by the shelf view; in layout order.
    std::vector<std::pair<QUrl, QRectF>> itemFrames;
    QRectF boxFrame;

    // The whole outcome of a paste, once its copies or write have ended: `added` when anything
    // landed on the shelf, `notAdded` everything left out, from the start or by a failed copy.
    using Finished = std::function<void(const PasteResult&)>;

    // Takes what a pasteboard or a drop offers: files (not already in the shelf folder), else an
    // image as "Pasted image <stamp>.png", else text as "Pasted text <stamp>.txt". Files are
    // copied as a file manager copies them: links stay links, nothing is followed, and anything
    // but files, folders and links (FIFOs, sockets, devices) is skipped. With `finished`, the
    // whole outcome goes there, once (on the main thread, at once when nothing was taken), and
    // nothing of this paste goes to `failed`.
    PasteResult paste(const QMimeData& data, Report report = Report::bySignal, Finished finished = {});
    void reload();
    // Delete items in the shelf folder; a link goes as a link, its target untouched.
    void clear();
    void remove(const QUrl& item);

    // Waits for the queued copies and writes, then reloads (tests).
    void waitForPendingWork();

    // A free path in the folder for a wanted file name ("report 2.pdf" after "report.pdf").
    QString destination(const QString& name) const;
    static QString stamp();

    // A clipboard list of this many entries or more is read on the background queue, not in paste().
    static constexpr int kListReadInline = 5000;

    struct Core;

    // Says `message` through `failed`. Said while nobody listens yet (the application listens once
    // its start is over), the last one is said to the first listener.
    void fail(const QString& message);

signals:
    void itemsChanged();
    void dropTargetedChanged();
    // Something could not be put on the shelf; one sentence for the user.
    void failed(const QString& message);

protected:
    void connectNotify(const QMetaMethod& signal) override;

private:
    void copyIn(QStringList paths, Finished finished, QStringList leftOut);
    void copyList(QByteArray uriList, Finished finished);
    void copyUrls(QList<QUrl> urls, Finished finished);
    void write(const QByteArray& data, const QString& name, Finished finished);
    void setItems(std::vector<QUrl> items);

    QString m_folder;
    std::vector<QUrl> m_items;
    bool m_dropTargeted = false;
    std::shared_ptr<Core> m_core;
    QThreadPool* m_io;
    std::optional<QString> m_unheard;
};

}  // namespace pellora
