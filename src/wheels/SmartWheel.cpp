/*
 * Builds the wheel's pages from the chosen files and gives each slot a closure that acts when it
 * is picked. pages() takes the kind and the targets of the first file and passes them to
 * convertSlot() and actions(). File jobs go through work(), which runs them on the conversion pool
 * and posts the outcome to the main thread as a toast. The services sit in one process-wide struct
 * that install() fills; an action left empty still gets its slot, which then says that it isn't
 * available yet. Closures hold the files by value, since they run after pages() has returned.
 */
#include "wheels/SmartWheel.h"

#include "platform/Platform.h"
#include "ui/Toast.h"
#include "wheels/ShareMenu.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMetaObject>
#include <QMimeData>
#include <QThreadPool>

#include <algorithm>
#include <exception>
#include <memory>

namespace pellora::smart_wheel {

namespace {

// Every member is empty until install(). Pages can still be built then: the kind falls back to
// other, no format is offered, and ready() answers true.
SmartWheelServices& installed() {
    static SmartWheelServices s;
    return s;
}

void toast(const QString& text, bool error) { Toast::shared().show(text, error, false); }

// "Compressing…" → "Compressing isn't available yet."
void notYet(const QString& busy) {
    QString what = busy;
    // U+2026 is a single QChar, so chopping one character removes the whole ellipsis; a text
    // without it is kept as it is.
    if (what.endsWith(QChar(0x2026))) what.chop(1);
    toast(what + QStringLiteral(" isn't available yet."), true);
}

QString fileName(const QUrl& url) { return QFileInfo(url.toLocalFile()).fileName(); }

WheelSlot symbolSlot(const QString& title, const QString& symbol, const QString& label, std::function<void()> run) {
    WheelSlot slot;
    slot.title = title;
    slot.look = WheelSlot::Symbol{symbol, label};
    slot.run = std::move(run);
    return slot;
}

// A slot whose job runs a file action once per file, one after the other.
std::function<void()> eachFile(const QString& busy, const SmartWheelServices::One& action, std::vector<QUrl> files) {
    // The action is copied into the closure, so a later install() doesn't change what a slot
    // already built will run. Whether it is empty is checked on picking, before any busy toast. An
    // exception from one file ends the loop: the files after it aren't tried, and work() tells the
    // failure instead of the results so far.
    return [busy, action, files] {
        if (!action) return notYet(busy);
        work(busy, [action, files] {
            std::vector<QUrl> out;
            for (const QUrl& f : files) out.push_back(action(f));
            return out;
        });
    };
}

// Here one call gets the whole list and gives back a single file, for actions that join their
// input. It is wrapped in a one-element list because work() counts and reveals lists.
std::function<void()> allFiles(const QString& busy, const SmartWheelServices::Many& action, std::vector<QUrl> files) {
    return [busy, action, files] {
        if (!action) return notYet(busy);
        work(busy, [action, files] { return std::vector<QUrl>{action(files)}; });
    };
}

// A format whose tool is missing keeps its place on the page but is dimmed, and its run only tells
// how to install the tool. With label "MP4" and tool "FFmpeg" the title is "MP4 needs FFmpeg";
// with nothing missing it is "To MP4". The id "extract" gets its own title, symbol and busy text.
WheelSlot convertSlot(const ConvertFormat& format, const std::vector<QUrl>& files, FileKind kind) {
    const bool extract = format.id == QLatin1String("extract");
    QString title;
    if (format.missing) title = format.label + QStringLiteral(" needs ") + format.missing->title;
    else title = extract ? QStringLiteral("Extract") : QStringLiteral("To ") + format.label;
    const QString sym = extract && !format.missing ? QStringLiteral("arrow.up.bin") : symbol(kind);
    WheelSlot slot = symbolSlot(title, sym, format.label, {});
    slot.dimmed = format.missing.has_value();
    slot.keywords = format.label + u' ' + format.id + u' ' + format.ext;
    if (format.missing) {
        const QString text = format.label + QStringLiteral(" needs ") + format.missing->title +
                             QStringLiteral(". Install it with: ") + format.missing->install;
        slot.run = [text] { toast(text, true); };
        return slot;
    }
    slot.run = [format, files, extract] {
        const QString busy = extract ? QStringLiteral("Extracting\u2026")
                                     : QStringLiteral("Converting to ") + format.label + QChar(0x2026);
        const auto& s = services();
        // Both are needed: without targets the files that can't take this format couldn't be told
        // from those that can.
        if (!s.convert || !s.targets) return notYet(busy);
        // Every selected file that offers the same target, asked again now.
        std::vector<QUrl> taking, left;
        for (const QUrl& f : files) {
            const auto targets = s.targets(f);
            // Matched by id alone, as labels are only for show. A file whose route lacks its tool
            // counts as left out, even though it lists the format.
            const bool takes = std::any_of(targets.begin(), targets.end(),
                                           [&](const ConvertFormat& t) { return t.id == format.id && !t.missing; });
            (takes ? taking : left).push_back(f);
        }
        // The files left out are named, so that a count short of the choice isn't a riddle.
        QString skipped;
        // One file left out is named, as in "c.txt can't become JPG."; with two or more only their
        // number is given, as in "2 files can't become JPG."
        if (!left.empty())
            skipped = (left.size() == 1 ? fileName(left.front())
                                        : QString::number(left.size()) + QStringLiteral(" files")) +
                      QStringLiteral(" can't become ") + format.label + u'.';
        // Copied out of the shared struct because the job runs on a pool thread, while install()
        // may assign the struct on the main thread.
        const auto convert = s.convert;
        // An empty `taking` isn't stopped here: the job then returns an empty list and work() says
        // "Nothing to convert", without the skipped sentence.
        work(busy, [convert, taking, format] {
            std::vector<QUrl> out;
            // A source may give several files, so the toast counts what was written and not what
            // was chosen: two archives with three files each give "Saved 6 files".
            for (const QUrl& f : taking)
                for (const QUrl& written : convert(f, format)) out.push_back(written);
            return out;
        }, skipped);
    };
    return slot;
}

// The shelf takes the files through the same door as a paste, and the outcome is told once, when
// the copies have ended: a copy that fails is never first announced as added.
void handToShelf(const std::vector<QUrl>& files) {
    const auto& paste = services().shelfPaste;
    if (!paste) return toast(QStringLiteral("The shelf isn't available yet."), true);
    // Lives only until this function returns, so the paste has to take what it needs from it
    // before returning. The callback doesn't touch it and may run later.
    QMimeData data;
    data.setUrls(QList<QUrl>(files.begin(), files.end()));
    paste(data, [](const SmartWheelServices::ShelfPaste& result) {
        // The two fields give four outcomes. Only a paste with nothing left out gets the check; a
        // partial one is shown as an error, which also keeps its longer text up for 5 s instead of
        // 2.5 s.
        if (result.added && result.notAdded.isEmpty()) toast(QStringLiteral("Added to the shelf"), false);
        else if (result.added) toast(QStringLiteral("Added to the shelf. Not added: ") + result.notAdded, true);
        else if (result.notAdded.isEmpty()) toast(QStringLiteral("Nothing was added to the shelf."), true);
        else toast(QStringLiteral("Nothing was added to the shelf: ") + result.notAdded, true);
    });
}

// The paths are joined by newlines with none after the last, so a single file pastes as a bare
// path.
void copyPaths(const std::vector<QUrl>& files) {
    QStringList paths;
    for (const QUrl& f : files) paths << f.toLocalFile();
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(paths.join(u'\n'));
    toast(files.size() == 1 ? QStringLiteral("Copied the path")
                            : QStringLiteral("Copied ") + QString::number(files.size()) + QStringLiteral(" paths"),
          false);
}

// Zip, share, shelf and paths take all the files; the slots for a kind take only `same`, the files
// of the first file's kind. With two images and one PDF, an image being first, "Half size" gets
// two files and the ZIP three. For FileKind::other `same` stays empty and s.kind isn't asked,
// which pages() relies on before the formats are known.
std::vector<WheelSlot> actions(const std::vector<QUrl>& files, FileKind kind) {
    const auto& s = services();
    std::vector<QUrl> same;
    if (kind != FileKind::other)
        for (const QUrl& f : files)
            if ((s.kind ? s.kind(f) : FileKind::other) == kind) same.push_back(f);
    const auto shrink = QStringLiteral("arrow.down.right.and.arrow.up.left");
    std::vector<WheelSlot> out;
    out.push_back(symbolSlot("Compress to ZIP", "archivebox", "Compress", allFiles("Compressing\u2026", s.zip, files)));
    if (kind == FileKind::image) {
        out.push_back(symbolSlot("Half size", shrink, "Shrink", eachFile("Shrinking\u2026", s.shrinkImage, same)));
        // `same` holds at least the first file, since `kind` was taken from it, so the else branch
        // means two or more images.
        if (same.size() == 1)
            out.push_back(symbolSlot("Grayscale", "circle.lefthalf.filled", "Gray",
                                     eachFile("Converting\u2026", s.grayscale, same)));
        else
            out.push_back(symbolSlot("All into one PDF", "doc.on.doc", "One PDF",
                                     allFiles("Making a PDF\u2026", s.imagesToPDF, same)));
    }
    if (kind == FileKind::pdf) {
        out.push_back(symbolSlot("Smaller PDF", shrink, "Reduce", eachFile("Reducing\u2026", s.reducePDF, same)));
        if (same.size() == 1) {
            const auto split = s.splitPDF;
            const QUrl file = same.front();
            // Written out because a split gives several files from one source, while eachFile()
            // and allFiles() expect one file per call.
            out.push_back(symbolSlot("One PDF per page", "square.split.2x1", "Split", [split, file] {
                const QString busy = QStringLiteral("Splitting\u2026");
                if (!split) return notYet(busy);
                work(busy, [split, file] { return split(file); });
            }));
        } else {
            out.push_back(symbolSlot("Merge PDFs", "doc.on.doc", "Merge", allFiles("Merging\u2026", s.mergePDFs, same)));
        }
    }
    if (kind == FileKind::video)
        out.push_back(symbolSlot("Smaller video", shrink, "Shrink",
                                 eachFile("Compressing video\u2026", s.compressVideo, same)));
    // Only where the desktop has a way to send files.
    if (!shareWays().empty())
        out.push_back(symbolSlot("Share", "square.and.arrow.up", "Share", [files] { showShareMenu(files); }));
    out.push_back(symbolSlot("Add to notch shelf", "tray.and.arrow.down", "Shelf", [files] { handToShelf(files); }));
    out.push_back(symbolSlot("Copy path", "link", "Path", [files] { copyPaths(files); }));
    // An image or a PDF fills all six places when Share is offered: zip, two of its own, share,
    // shelf and path. One more slot would push out the last one, so the order above is also the
    // order of importance.
    if (out.size() > 6) out.resize(6);
    return out;
}

// The one slot of the page in place of "Convert" while the formats are looked up.
WheelSlot lookingUp() {
    const QString title = QStringLiteral("Looking up formats\u2026");
    WheelSlot slot = symbolSlot(title, QStringLiteral("doc"), QStringLiteral("Looking up\u2026"), [] {
        toast(QStringLiteral("The formats are still being looked up. Try again in a moment."), true);
    });
    slot.dimmed = true;
    return slot;
}

}  // namespace

// Assigns in place, so references from services() stay valid but see the new members.
void install(SmartWheelServices services) { installed() = std::move(services); }

bool ready(QObject* context, std::function<void()> then) {
    // Without formatsReady the answer is true and `then` is dropped uncalled, so callers must act
    // on the returned value and not wait for the callback.
    const auto& s = services();
    return !s.formatsReady || s.formatsReady(context, std::move(then));
}

const SmartWheelServices& services() { return installed(); }

QString symbol(FileKind kind) {
    switch (kind) {
    case FileKind::image:
    case FileKind::vector:
    case FileKind::postscript: return QStringLiteral("photo");
    case FileKind::pdf: return QStringLiteral("doc.richtext");
    case FileKind::document:
    case FileKind::markdown: return QStringLiteral("doc.text");
    case FileKind::spreadsheet: return QStringLiteral("tablecells");
    case FileKind::presentation: return QStringLiteral("rectangle.on.rectangle");
    case FileKind::data: return QStringLiteral("curlybraces");
    case FileKind::ebook: return QStringLiteral("book");
    case FileKind::video: return QStringLiteral("film");
    case FileKind::audio: return QStringLiteral("waveform");
    case FileKind::subtitle: return QStringLiteral("captions.bubble");
    case FileKind::archive: return QStringLiteral("archivebox");
    case FileKind::model: return QStringLiteral("cube");
    case FileKind::other: break;
    }
    return QStringLiteral("doc");
}

std::vector<WheelPage> pages(const std::vector<QUrl>& files) {
    // Asks with no callback, so nothing here refreshes these pages later. The kind is given as
    // other because finding it out is part of what isn't ready.
    if (!ready(nullptr, {}))
        return {WheelPage{QStringLiteral("Formats"), {lookingUp()}, false},
                WheelPage{QStringLiteral("Actions"), actions(files, FileKind::other), false}};
    const auto& s = services();
    const QUrl first = files.front();
    const FileKind kind = s.kind ? s.kind(first) : FileKind::other;
    // Only the first file decides which formats are offered. The other files are checked when a
    // slot is picked, in convertSlot().
    const auto targets = s.targets ? s.targets(first) : std::vector<ConvertFormat>{};
    std::vector<WheelPage> out;
    if (!targets.empty()) {
        WheelPage convert{QStringLiteral("Convert"), {}, targets.size() > 6};
        for (const ConvertFormat& t : targets) convert.slotList.push_back(convertSlot(t, files, kind));
        out.push_back(std::move(convert));
    }
    out.push_back(WheelPage{QStringLiteral("Actions"), actions(files, kind), false});
    return out;
}

void work(const QString& busy, std::function<std::vector<QUrl>()> job, const QString& skipped) {
    // Sticky, so it stays for as long as the job runs; each way through the outcome below ends in
    // a toast that replaces it.
    Toast::shared().show(busy, false, true);
    FileConverter::threads().start([job = std::move(job), skipped] {
        std::vector<QUrl> written;
        std::optional<QString> failure;
        try {
            written = job();
        } catch (const std::exception& e) {
            // The text is copied into a QString here because the exception is gone once this block
            // ends, long before the main thread shows it.
            failure = QString::fromUtf8(e.what());
        }
        QMetaObject::invokeMethod(QCoreApplication::instance(), [written, failure, skipped] {
            // Failure is checked before emptiness, as a job that threw has also left `written`
            // empty and would otherwise be told as "Nothing to convert".
            if (failure) return toast(*failure, true);
            if (written.empty()) return toast(QStringLiteral("Nothing to convert"), true);
            const QString saved = written.size() == 1 ? QStringLiteral("Saved ") + fileName(written.front())
                                                      : QStringLiteral("Saved ") + QString::number(written.size()) +
                                                            QStringLiteral(" files");
            // Both parts together read "Saved 2 files. c.txt can't become JPG." It still counts as
            // a success, since something was written.
            toast(skipped.isEmpty() ? saved : saved + QStringLiteral(". ") + skipped, false);
            if (const auto& files = platform::services().fileManager) {
                QStringList paths;
                for (const QUrl& f : written) paths << f.toLocalFile();
                files->reveal(paths);
            }
        }, Qt::QueuedConnection);
    });
}

}  // namespace pellora::smart_wheel
