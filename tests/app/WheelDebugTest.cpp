// The diagnostic lines of the wheel, the hover trigger and the island: nothing on standard error
// unless asked for with the category's logging rule.
#include "core/WheelDebug.h"

#include <QLoggingCategory>
#include <QStringList>

#include <gtest/gtest.h>

namespace pellora {
namespace {

QStringList heard;

void listen(QtMsgType, const QMessageLogContext& context, const QString& message) {
    if (QByteArray(context.category) == "dev.corvane.pellora.wheel-debug") heard << message;
}

TEST(WheelDebugTest, SaysNothingUnlessAskedFor) {
    heard.clear();
    const QtMessageHandler previous = qInstallMessageHandler(listen);
    qCInfo(wheelDebug, "open, pages=Apps");
    EXPECT_TRUE(heard.isEmpty()) << heard.join(", ").toStdString();

    QLoggingCategory::setFilterRules(QStringLiteral("dev.corvane.pellora.wheel-debug.info=true"));
    qCInfo(wheelDebug, "open, pages=Apps");
    EXPECT_EQ(heard, QStringList{"open, pages=Apps"});

    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);
}

}  // namespace
}  // namespace pellora
