#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace pellora::testing {

// Compares a text with the fixture tests/assistant/golden/<name>. With PELLORA_UPDATE_GOLDEN set
// in the environment the fixture is written instead (then review the difference before keeping it).
inline void expectGolden(const QString& name, const QString& actual) {
    const QString path = QStringLiteral(PELLORA_GOLDEN_DIR) + u'/' + name;
    if (qEnvironmentVariableIsSet("PELLORA_UPDATE_GOLDEN")) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        out.write(actual.toUtf8());
        return;
    }
    QFile in(path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << "missing fixture " << path.toStdString();
    const QString expected = QString::fromUtf8(in.readAll());
    EXPECT_EQ(actual.toStdString(), expected.toStdString()) << "differs from " << path.toStdString();
}

}  // namespace pellora::testing
