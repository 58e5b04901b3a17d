#pragma once

// Files for the conversion tests: a private folder, small files and images written into it,
// executable stand-ins for outside tools, and PDFs written by hand (text on base-14 fonts, so no
// font is needed to make or read them).

#include "convert/Engine.h"
#include "convert/FileConverter.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <optional>

// Texts in test failures read as text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace pellora::testing {

// The sentence of the Failure the action throws; empty when it throws none.
inline QString failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const FileConverter::Failure& failure) {
        return failure.errorDescription();
    }
    return {};
}

// The file's bytes; empty when it can't be read.
inline QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ConvertTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return m_dir.path() + "/" + name; }

    QString write(const QString& name, const QByteArray& bytes = "x") const {
        const QString p = path(name);
        QDir().mkpath(QFileInfo(p).absolutePath());
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << p.toStdString();
        f.write(bytes);
        return p;
    }

    QString folder(const QString& name) const {
        QDir().mkpath(path(name));
        return path(name);
    }

    // An executable script standing in for an outside tool.
    QString tool(const QString& name, const QByteArray& body = "exit 0") const {
        const QString p = write(name, "#!/bin/sh\n" + body + "\n");
        QFile::setPermissions(p, QFile::permissions(p) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
        return p;
    }

    QString image(const QString& name, int width, int height, QColor colour = Qt::darkCyan) const {
        QImage picture(width, height, QImage::Format_RGB32);
        picture.fill(colour);
        const QString p = path(name);
        EXPECT_TRUE(picture.save(p)) << p.toStdString();
        return p;
    }

    // A GIF of two frames (from the test data).
    QString gif() const {
        const QString p = path("two-frames.gif");
        QFile::copy(PELLORA_CONVERT_DATA "/two-frames.gif", p);
        return p;
    }

    // A PDF with one page of 200 x 100 points per text (an empty text gives a page with nothing
    // on it).
    QString textPdf(const QString& name, const QStringList& pages) const {
        QByteArray body = "%PDF-1.4\n";
        QList<qsizetype> offsets;
        const auto object = [&](const QByteArray& text) {
            offsets << body.size();
            body += QByteArray::number(offsets.size()) + " 0 obj\n" + text + "\nendobj\n";
        };
        const int firstPage = 4;
        QByteArray kids;
        for (int i = 0; i < pages.size(); ++i) kids += QByteArray::number(firstPage + 2 * i) + " 0 R ";
        object("<< /Type /Catalog /Pages 2 0 R >>");
        object("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + " >>");
        object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
        for (const QString& text : pages) {
            const QByteArray stream =
                text.isEmpty() ? QByteArray() : "BT /F1 12 Tf 10 50 Td (" + text.toLatin1() + ") Tj ET";
            object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Resources << /Font << /F1 3 0 R >> >> "
                   "/Contents " + QByteArray::number(offsets.size() + 2) + " 0 R >>");
            object("<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream + "\nendstream");
        }
        const qsizetype xref = body.size();
        body += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
        for (qsizetype at : offsets) body += QByteArray::number(at).rightJustified(10, '0') + " 00000 n \n";
        body += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
                QByteArray::number(xref) + "\n%%EOF\n";
        return write(name, body);
    }

    // The names in the folder, hidden ones and links to nothing included, sorted.
    QStringList names(const QString& in = {}) const {
        return QDir(in.isEmpty() ? m_dir.path() : in)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir m_dir;
};

// Looks outside tools up in the given folders only, for one scope.
class ScopedToolFolders {
public:
    explicit ScopedToolFolders(const QStringList& folders) { engine::setSearchFolders(folders); }
    ~ScopedToolFolders() { engine::setSearchFolders(std::nullopt); }
    ScopedToolFolders(const ScopedToolFolders&) = delete;
    ScopedToolFolders& operator=(const ScopedToolFolders&) = delete;
};

}  // namespace pellora::testing
