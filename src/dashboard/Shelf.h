#pragma once

#include <QObject>
#include <QRectF>
#include <QThreadPool>
#include <QUrl>

#include <utility>
#include <vector>

class QMimeData;

namespace pellora {

// The dashboard's shelf: one private folder of files that were dropped on the island, pasted
// into it or sent from the smart wheel. The folder is the shelf; `items` is rebuilt from it.
// Main thread only; the copies and writes run one at a time on a background queue.
class Shelf : public QObject {
    Q_OBJECT
public:
    // The caches folder plus "dev.corvane.pellora/Shelf"; created here, then listed.
    Shelf();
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

    // Takes what a pasteboard or a drop offers: files (not already in the shelf folder), else an
    // image as "Pasted image <stamp>.png", else text as "Pasted text <stamp>.txt". True when it
    // found something to take; the copies finish later.
    bool paste(const QMimeData& data);
    void reload();
    void clear();
    void remove(const QUrl& item);

    // Waits for the queued copies and writes, then reloads (tests).
    void waitForPendingWork();

    // A free path in the folder for a wanted file name ("report 2.pdf" after "report.pdf").
    QString destination(const QString& name) const;
    static QString stamp();

signals:
    void itemsChanged();
    void dropTargetedChanged();
    // A pasted item could not be written; one sentence for the user.
    void failed(const QString& message);

private:
    void copyIn(const QString& path);
    void write(const QByteArray& data, const QString& name);

    QString m_folder;
    std::vector<QUrl> m_items;
    bool m_dropTargeted = false;
    QThreadPool m_io;
};

}  // namespace pellora
