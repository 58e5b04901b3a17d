#include "wheels/WheelModel.h"

#include <gtest/gtest.h>

#include <optional>

namespace pellora {
namespace {

WheelSlot slotWith(const QString& title, const QString& keywords = {}) {
    WheelSlot s;
    s.title = title;
    s.keywords = keywords;
    s.look = WheelSlot::Symbol{QStringLiteral("doc"), title};
    return s;
}

QStringList titles(const std::vector<WheelSlot>& slotList) {
    QStringList out;
    for (const auto& s : slotList) out << s.title;
    return out;
}

TEST(WheelModelTest, RanksByWordStartThenAnywhere) {
    struct Case {
        const char* title;
        const char* keywords;
        const char* query;
        std::optional<int> rank;
    };
    const Case cases[] = {
        {"To JPEG", "jpeg image", "im", 0},
        {"To JPEG", "jpeg image", "mag", 1},
        {"To JPEG", "jpeg image", "png", std::nullopt},
        // Empty keywords: the title is matched.
        {"Half size", "", "si", 0},
        {"Half size", "", "ha", 0},
        {"Half size", "", "f s", 1},
        {"Half size", "", "x", std::nullopt},
        // Punctuation separates words but still counts for the whole-text match.
        {"X", "x-ray", "ray", 0},
        {"X", "x-ray", "x-r", 1},
        {"X", "a.b", "b", 0},
        // Only the slot's text is lower-cased, and letters of any script make words.
        {"Ünïcode Straße", "", "stra", 0},
        {"Ünïcode Straße", "", "ünï", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.keywords) + " / " + c.query);
        EXPECT_EQ(slotWith(c.title, c.keywords).rank(QString::fromUtf8(c.query)), c.rank);
    }
}

TEST(WheelModelTest, ListPagesFilterBestFirstInPageOrder) {
    WheelModel model;
    model.setPages({WheelPage{"Convert", {slotWith("A", "tiff"), slotWith("B", "gif"), slotWith("C", "if only")}, true},
                    WheelPage{"Actions", {slotWith("Zip"), slotWith("Share")}, false}});
    EXPECT_TRUE(model.isList());
    EXPECT_EQ(titles(model.slotList()), (QStringList{"A", "B", "C"}));  // no query: page order

    model.setQuery("if");
    EXPECT_EQ(titles(model.slotList()), (QStringList{"C", "A", "B"}));
    model.setQuery("IF");  // typed with Shift: filters as its lower-case form
    EXPECT_EQ(titles(model.slotList()), (QStringList{"C", "A", "B"}));
    model.setQuery("png");
    EXPECT_TRUE(model.slotList().empty());

    // A ring ignores a query left over.
    model.setPage(1);
    EXPECT_FALSE(model.isList());
    EXPECT_EQ(titles(model.slotList()), (QStringList{"Zip", "Share"}));
}

TEST(WheelModelTest, PageOutOfRangeShowsNothing) {
    WheelModel model;
    EXPECT_FALSE(model.isList());
    EXPECT_TRUE(model.slotList().empty());
    model.setPages({WheelPage{"Convert", {slotWith("A")}, true}});
    model.setPage(1);
    EXPECT_FALSE(model.isList());
    EXPECT_TRUE(model.slotList().empty());
    model.setPage(-1);
    EXPECT_TRUE(model.slotList().empty());
}

TEST(WheelModelTest, SelectionPublishesOnlyRealChanges) {
    WheelModel model;
    int changes = 0;
    QObject::connect(&model, &WheelModel::selectedChanged, [&] { ++changes; });
    model.setSelected(2);
    model.setSelected(2);
    model.setSelected(std::nullopt);
    model.setSelected(std::nullopt);
    EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace pellora
