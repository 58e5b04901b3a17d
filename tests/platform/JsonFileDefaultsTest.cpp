#include "platform/linux/JsonFileDefaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pellora::platform {
namespace {

using linux_backend::JsonFileDefaults;

class JsonFileDefaultsTest : public ::testing::Test {
protected:
    QString path() const { return m_dir.path() + "/config/Pellora/defaults.json"; }
    QByteArray fileBytes() const {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void writeFile(const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path()).absolutePath());
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QTemporaryDir m_dir;
};

TEST_F(JsonFileDefaultsTest, EveryTypeSurvivesARestartAsItsOwnType) {
    const std::vector<std::pair<QString, DefaultsValue>> values{
        {"flag", DefaultsValue(false)},
        {"count", DefaultsValue(std::int64_t{49})},
        {"negative", DefaultsValue(std::int64_t{-7})},
        {"scale", DefaultsValue(1.0)},
        {"fraction", DefaultsValue(0.85)},
        {"text", DefaultsValue(QString("⌥ Space"))},
        {"empty", DefaultsValue(QString())},
        {"data", DefaultsValue(QByteArray("[{\"id\":1}]\0\xff", 13))},
        {"list", DefaultsValue(QStringList{"a", "b c", ""})},
    };
    {
        JsonFileDefaults d(path());
        for (const auto& [k, v] : values) d.set(k, v);
    }
    JsonFileDefaults reopened(path());
    for (const auto& [k, v] : values) {
        auto read = reopened.value(k);
        ASSERT_TRUE(read) << k.toStdString();
        EXPECT_EQ(read->index(), v.index()) << k.toStdString();
        EXPECT_TRUE(*read == v) << k.toStdString();
    }
    EXPECT_FALSE(reopened.value("missing"));
}

TEST_F(JsonFileDefaultsTest, RemoveIsPersisted) {
    {
        JsonFileDefaults d(path());
        d.set("a", QString("x"));
        d.set("b", true);
        d.remove("a");
        d.remove("never-there");
    }
    JsonFileDefaults reopened(path());
    EXPECT_FALSE(reopened.value("a"));
    EXPECT_TRUE(reopened.value("b"));
}

TEST_F(JsonFileDefaultsTest, CorruptFileIsKeptAsideAndReadsEmpty) {
    writeFile("{\"hoverToOpen\": false, oops");
    JsonFileDefaults d(path());
    EXPECT_FALSE(d.value("hoverToOpen"));
    EXPECT_TRUE(QFile::exists(path() + ".bad"));
    d.set("notchPeek", false);
    QFile bad(path() + ".bad");
    ASSERT_TRUE(bad.open(QIODevice::ReadOnly));
    EXPECT_EQ(bad.readAll(), "{\"hoverToOpen\": false, oops");
    EXPECT_TRUE(JsonFileDefaults(path()).value("notchPeek"));
}

TEST_F(JsonFileDefaultsTest, TopLevelThatIsNotAnObjectCountsAsCorrupt) {
    writeFile("[1, 2]");
    JsonFileDefaults d(path());
    EXPECT_FALSE(d.value("0"));
    EXPECT_TRUE(QFile::exists(path() + ".bad"));
}

TEST_F(JsonFileDefaultsTest, ValuesOfUnknownShapeAreSkippedNotFatal) {
    writeFile(R"({"good": 3, "nested": {"a": 1}, "mixed": ["a", 1], "null": null})");
    JsonFileDefaults d(path());
    EXPECT_TRUE(d.value("good"));
    EXPECT_FALSE(d.value("nested"));
    EXPECT_FALSE(d.value("mixed"));
    EXPECT_FALSE(d.value("null"));
    EXPECT_FALSE(QFile::exists(path() + ".bad"));
}

TEST_F(JsonFileDefaultsTest, FileIsPrivateToTheUser) {
    JsonFileDefaults d(path());
    d.set("k", true);
    EXPECT_EQ(QFile::permissions(path()) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
}

TEST(UserDefaultsReads, LooseNumberConversions) {
    QTemporaryDir dir;
    JsonFileDefaults d(dir.path() + "/d.json");
    d.set("int", std::int64_t{49});
    d.set("float", 2.9);
    d.set("bool", true);
    d.set("numericText", QString(" 12 "));
    d.set("text", QString("x"));
    d.set("huge", 1e30);
    EXPECT_EQ(integerValue(d, "int"), 49);
    EXPECT_EQ(integerValue(d, "float"), 2);
    EXPECT_EQ(integerValue(d, "bool"), 1);
    EXPECT_EQ(integerValue(d, "numericText"), 12);
    EXPECT_EQ(integerValue(d, "text"), 0);
    EXPECT_EQ(integerValue(d, "huge"), 0);
    EXPECT_EQ(integerValue(d, "missing"), 0);
    EXPECT_EQ(numberValue(d, "int"), 49.0);
    EXPECT_FALSE(numberValue(d, "bool"));
    EXPECT_FALSE(boolValue(d, "int"));
    EXPECT_EQ(boolValue(d, "bool"), true);
    EXPECT_FALSE(stringValue(d, "int"));
}

}  // namespace
}  // namespace pellora::platform
