#pragma once

#include "platform/Modules.h"

#include <QImage>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>
#include <string>

// PDFs are read through a library of their own ("pdf", over Poppler), loaded the first time a
// conversion reads one: Poppler and what it brings (NSS, OpenJPEG, LittleCMS, libtiff …) would
// otherwise be loaded by every start of the program.
namespace pellora::pdf {

class Document {
public:
    Document() = default;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    virtual ~Document() = default;

    virtual int pageCount() const = 0;
    // A page's text; nullopt for a page that can't be read.
    virtual std::optional<QString> text(int page) const = 0;
    // A page's size in points; an invalid size for a page that can't be read.
    virtual QSizeF pageSize(int page) const = 0;
    // A page drawn on white, antialiased, at `dpi`; a null image when it can't be drawn.
    virtual QImage render(int page, double dpi) const = 0;
};

class Reader {
public:
    Reader() = default;
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    virtual ~Reader() = default;

    // The document at `path`; nullptr when it can't be read or is locked. The library's complaints
    // about damaged files are not printed.
    virtual std::unique_ptr<Document> open(const QString& path) = 0;
};

// The library's reader, loaded on first use; nullptr (with the reason in `error`) without it.
inline Reader* reader(std::string* error = nullptr) {
    return platform::modules::object<Reader>("pdf", "pellora_pdf_reader", error);
}

}  // namespace pellora::pdf
