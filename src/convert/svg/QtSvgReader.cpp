#include "convert/svg/SvgReader.h"

#include <QSvgRenderer>

namespace pellora::svg {

namespace {

class QtSvgDrawing final : public Drawing {
public:
    bool load(const QString& path) { return m_renderer.load(path) && m_renderer.isValid(); }
    QSizeF size() const override { return m_renderer.defaultSize(); }
    void render(QPainter& painter, const QRectF& bounds) override { m_renderer.render(&painter, bounds); }

private:
    QSvgRenderer m_renderer;
};

class QtSvgReader final : public Reader {
public:
    std::unique_ptr<Drawing> open(const QString& path) override {
        auto drawing = std::make_unique<QtSvgDrawing>();
        if (!drawing->load(path)) return nullptr;
        return drawing;
    }
};

}  // namespace

}  // namespace pellora::svg

extern "C" [[gnu::visibility("default")]] pellora::svg::Reader* pellora_svg_reader() {
    static pellora::svg::QtSvgReader reader;
    return &reader;
}
