#pragma once

#include "platform/Modules.h"

#include <QByteArray>
#include <QRectF>
#include <QSizeF>

#include <memory>
#include <string>

class QPainter;

// SVG drawings are read through a library of their own ("svg", over Qt SVG), loaded the first
// time a conversion draws one.
namespace pellora::svg {

class Drawing {
public:
    Drawing() = default;
    Drawing(const Drawing&) = delete;
    Drawing& operator=(const Drawing&) = delete;
    virtual ~Drawing() = default;

    // The drawing's own size.
    virtual QSizeF size() const = 0;
    virtual void render(QPainter& painter, const QRectF& bounds) = 0;
};

class Reader {
public:
    Reader() = default;
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    virtual ~Reader() = default;

    // The drawing in `bytes` (SVG or SVGZ); nullptr when it can't be read.
    virtual std::unique_ptr<Drawing> read(const QByteArray& bytes) = 0;
};

// The library's reader, loaded on first use; nullptr (with the reason in `error`) without it.
inline Reader* reader(std::string* error = nullptr) {
    return platform::modules::object<Reader>("svg", "pellora_svg_reader", error);
}

}  // namespace pellora::svg
