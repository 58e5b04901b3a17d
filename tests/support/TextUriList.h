#pragma once

#include <QMimeData>
#include <QStringList>
#include <QVariant>

#include <utility>

namespace pellora::testing {

// A file list as another program's data comes (from the clipboard or a drop): text/uri-list as
// text, not as addresses Qt already holds. Header-only, for the tests and the benchmarks.
class TextUriList final : public QMimeData {
public:
    explicit TextUriList(QByteArray list) : m_list(std::move(list)) {}
    QStringList formats() const override { return {"text/uri-list"}; }
    bool hasFormat(const QString& mime) const override { return mime == "text/uri-list"; }

protected:
    QVariant retrieveData(const QString& mime, QMetaType) const override {
        return mime == "text/uri-list" ? QVariant(m_list) : QVariant();
    }

private:
    QByteArray m_list;
};

}  // namespace pellora::testing
