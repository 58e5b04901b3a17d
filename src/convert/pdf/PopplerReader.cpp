#include "convert/pdf/PdfReader.h"

#include <poppler-qt6.h>

namespace pellora::pdf {

namespace {

class PopplerDocument final : public Document {
public:
    explicit PopplerDocument(std::unique_ptr<Poppler::Document> document) : m_document(std::move(document)) {}

    int pageCount() const override { return m_document->numPages(); }

    std::optional<QString> text(int index) const override {
        const std::unique_ptr<Poppler::Page> page = m_document->page(index);
        if (!page) return std::nullopt;
        return page->text(QRectF());
    }

    QSizeF pageSize(int index) const override {
        const std::unique_ptr<Poppler::Page> page = m_document->page(index);
        return page ? page->pageSizeF() : QSizeF();
    }

    QImage render(int index, double dpi) const override {
        const std::unique_ptr<Poppler::Page> page = m_document->page(index);
        return page ? page->renderToImage(dpi, dpi) : QImage();
    }

private:
    std::unique_ptr<Poppler::Document> m_document;
};

class PopplerReader final : public Reader {
public:
    PopplerReader() {
        // Conversions log nothing; Poppler would print every complaint about a damaged file.
        Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, QVariant());
    }

    std::unique_ptr<Document> open(const QString& path) override {
        std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
        if (!document || document->isLocked()) return nullptr;
        document->setRenderHint(Poppler::Document::Antialiasing);
        document->setRenderHint(Poppler::Document::TextAntialiasing);
        document->setPaperColor(Qt::white);
        return std::make_unique<PopplerDocument>(std::move(document));
    }
};

}  // namespace

}  // namespace pellora::pdf

extern "C" [[gnu::visibility("default")]] pellora::pdf::Reader* pellora_pdf_reader() {
    static pellora::pdf::PopplerReader reader;
    return &reader;
}
