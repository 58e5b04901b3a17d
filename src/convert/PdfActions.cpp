#include "convert/FileActions.h"

#include "convert/FileConverter.h"
#include "convert/Libraries.h"
#include "convert/OutputNames.h"
#include "convert/ToolRunner.h"

#include "core/Text.h"

#include <QDir>

#include <map>
#include <memory>

namespace pellora::FileConverter {

namespace {

const QString kQpdf = QStringLiteral("/usr/bin/qpdf");

std::unique_ptr<pdf::Document> open(const QString& path) { return libraries::pdf().open(path); }

// qpdf, whose warnings about a damaged but readable file do not fail the run.
void qpdf(const QStringList& arguments) { sync::run(kQpdf, QStringList{"--warning-exit-0"} + arguments); }

}  // namespace

QString reducePDF(const QString& source) {
    if (!open(source)) throw Failure("Couldn't open " + fileName(source));
    Outputs outputs;
    const QString output = reserveWritable(outputs, folderOf(source) + "/" + stem(source) + " (smaller).pdf");
    const QString staged = outputs.staging(output);
    try {
        qpdf({"--optimize-images", "--object-streams=generate", "--compression-level=9", "--recompress-flate", source,
              staged});
    } catch (const Failure&) {
        throw Failure("Couldn't write " + fileName(output));
    }
    outputs.place(staged, output);
    outputs.keep();
    return output;
}

QString mergePDFs(const QStringList& sources) {
    if (sources.isEmpty()) throw Failure("Nothing to merge");
    Outputs outputs;
    const QString output = reserveWritable(outputs, folderOf(sources.front()) + "/Merged.pdf");
    const QString staged = outputs.staging(output);
    try {
        qpdf(QStringList{"--empty", "--pages"} + sources + QStringList{"--", staged});
    } catch (const Failure&) {
        // Only now is it worth opening every source, to name the one that can't be read.
        for (const QString& source : sources)
            if (!open(source)) throw Failure("Couldn't open " + fileName(source));
        throw Failure("Couldn't write " + fileName(output));
    }
    outputs.place(staged, output);
    outputs.keep();
    return output;
}

QStringList splitPDF(const QString& source) {
    const std::unique_ptr<pdf::Document> document = open(source);
    if (!document || document->pageCount() < 2) throw Failure(fileName(source) + " has only one page");
    const QString folder = folderOf(source);
    const QString name = stem(source);
    const auto pageName = [&](int number) { return folder + "/" + name + " page " + QString::number(number) + ".pdf"; };

    const TempFolder pages;
    try {
        qpdf({source, "--split-pages", pages.path() + "/%d.pdf"});
    } catch (const Failure&) {
        throw Failure("Couldn't write " + fileName(pageName(1)));
    }
    // qpdf names each file by its page number; a page it couldn't fetch has none.
    std::map<int, QString> written;
    for (const QString& file : QDir(pages.path()).entryList({"*.pdf"}, QDir::Files))
        written.emplace(deletingPathExtension(file).toInt(), pages.path() + "/" + file);

    Outputs outputs;
    QStringList results;
    for (const auto& [number, file] : written) {
        const QString output = reserveWritable(outputs, pageName(number));
        try {
            outputs.place(file, output);
        } catch (const std::exception&) {
            throw Failure("Couldn't write " + fileName(output));
        }
        results << output;
    }
    outputs.keep();
    return results;
}

QString pdfText(const QString& source) {
    const std::unique_ptr<pdf::Document> document = open(source);
    if (!document) throw Failure("Couldn't open " + fileName(source));
    QString text;
    const int last = document->pageCount() - 1;
    for (int i = 0; i <= last; ++i) {
        const std::optional<QString> page = document->text(i);
        if (!page) continue;
        text += *page;
        if (i != last) text += QChar(12);
    }
    if (text::trimmed(text).isEmpty()) throw Failure(fileName(source) + " has no text (is it a scan?)");
    return text;
}

}  // namespace pellora::FileConverter
