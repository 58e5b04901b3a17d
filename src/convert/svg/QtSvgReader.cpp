/*
 * Implements the SVG reader interface over QSvgRenderer and exports one C entry point through
 * which the reader is obtained. read() hands out a drawing only after it has loaded.
 */
#include "convert/svg/SvgReader.h"

#include <QSvgRenderer>

namespace pellora::svg {

namespace {

class QtSvgDrawing final : public Drawing {
public:
    bool load(const QByteArray& bytes) { return m_renderer.load(bytes) && m_renderer.isValid(); }
    QSizeF size() const override { return m_renderer.defaultSize(); }
    void render(QPainter& painter, const QRectF& bounds) override { m_renderer.render(&painter, bounds); }

private:
    QSvgRenderer m_renderer;
};

class QtSvgReader final : public Reader {
public:
    std::unique_ptr<Drawing> read(const QByteArray& bytes) override {
        auto drawing = std::make_unique<QtSvgDrawing>();
        if (!drawing->load(bytes)) return nullptr;
        return drawing;
    }
};

}  // namespace

}  // namespace pellora::svg

// C linkage keeps the symbol's name unmangled for lookup. The reader is static and stays the
// library's: callers must not delete it.
extern "C" [[gnu::visibility("default")]] pellora::svg::Reader* pellora_svg_reader() {
    static pellora::svg::QtSvgReader reader;
    return &reader;
}
