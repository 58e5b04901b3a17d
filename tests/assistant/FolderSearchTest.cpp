/*
 * Checks how a folder name or path is turned into one folder below the projects root. The fixture
 * builds a real tree on disk and writes its root into the file that ContextStore::url() names, so
 * each lookup goes through the stored context to the folders themselves. The order of steps within
 * a test matters: some lookups must find nothing until a further folder is made, and then find it.
 */
#include "assistant/FolderSearch.h"

#include "support/ScopedEnv.h"
#include "assistant/PersonalContext.h"
#include "support/TestPlatform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace pellora {
namespace {

using testing::ScopedEnv;

class FolderSearchTest : public testing::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        // Results are compared as strings with paths built on m_root, so links in the directory's
        // own path are resolved first.
        m_root = QFileInfo(m_dir.path()).canonicalFilePath() + "/projects";
        QDir().mkpath(m_root);
        useRoot(m_root);
    }

    void useRoot(const QString& root) {
        QDir().mkpath(QFileInfo(ContextStore::url()).path());
        QFile f(ContextStore::url());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The root is put into the JSON unescaped, so it must hold no quote or backslash.
        f.write("{\"projects_root\": \"" + root.toUtf8() + "\"}");
    }
    // Makes folders below the root and returns the last one's full path.
    QString make(const QString& relative) {
        QDir().mkpath(m_root + "/" + relative);
        return m_root + "/" + relative;
    }
    std::optional<QString> find(const QString& name) { return FolderSearch::resolve(name); }

    QString m_root;
};

TEST(FolderSearchKeyTest, LettersAndNumbersOnly) {
    EXPECT_EQ(FolderSearch::key("Road-Map_2"), "roadmap2");
    EXPECT_EQ(FolderSearch::key("Café Crème.v1"), "cafécrèmev1");
    EXPECT_EQ(FolderSearch::key("日本 語"), "日本語");
    EXPECT_EQ(FolderSearch::key("🚀 --- ..."), "");
}

TEST_F(FolderSearchTest, ExactKeyBeatsFuzzyWhereverItIs) {
    const QString exact = make("road-map");
    make("roadmap-archive");
    // Both folders would do: road-map has the key "roadmap" itself, roadmap-archive only contains
    // it.
    EXPECT_EQ(find("RoadMap"), exact);

    const QString deep = make("x/y/api");
    make("api-gateway");
    // Three characters are too few for a fuzzy match, so this rests on the exact key alone, three
    // levels down.
    EXPECT_EQ(find("api"), deep);
}

TEST_F(FolderSearchTest, SearchesThreeLevelsDeep) {
    const QString three = make("a/b/c");
    make("d/e/f/four");
    EXPECT_EQ(find("c"), three);
    EXPECT_EQ(find("C/"), three);  // a trailing slash is ignored
    EXPECT_EQ(find("four"), std::nullopt);
    EXPECT_EQ(find("some/where/c"), three);  // only the last component counts
}

TEST_F(FolderSearchTest, FuzzyNeedsASubstringOfMoreThanThreeCharacters) {
    make("api");
    make("apigw");
    // The name contains "api", which is too short to count, and not "apigw", which only shares its
    // first four letters.
    EXPECT_EQ(find("apigatewayv2"), std::nullopt);
    const QString apigate = make("apigate");
    EXPECT_EQ(find("apigatewayv2"), apigate);
    const QString longer = make("tools/billing-service");
    EXPECT_EQ(find("billing"), longer);  // the folder's key contains the name
    // Both names have an empty key, which as a substring would fit every folder.
    EXPECT_EQ(find("--"), std::nullopt);
    EXPECT_EQ(find(""), std::nullopt);
}

TEST_F(FolderSearchTest, PathsInsideTheRootAreTakenAsTheyAre) {
    const QString web = make("clients/web");
    EXPECT_EQ(find(web), web);
    EXPECT_EQ(find(m_root), m_root);
    EXPECT_EQ(find(web + "/../web"), web);

    // Outside the root a path becomes a search for its last name.
    QDir().mkpath(m_dir.filePath("outside/etc"));
    EXPECT_EQ(find(m_dir.filePath("outside/etc")), std::nullopt);
    // Must come before configs/etc is made, since from then on the same path finds that folder.
    EXPECT_EQ(find("/etc"), std::nullopt);
    const QString etc = make("configs/etc");
    EXPECT_EQ(find("/etc"), etc);
    // A path below the root that doesn't exist also falls back to a search for its last name.
    EXPECT_EQ(find(m_root + "/no/such/web"), web);
}

TEST_F(FolderSearchTest, HomeSignIsExpanded) {
    // HOME becomes the parent of m_root, so "~/projects" is the root itself.
    const ScopedEnv home("HOME", QFile::encodeName(QFileInfo(m_dir.path()).canonicalFilePath()));
    const QString site = make("site");
    EXPECT_EQ(find("~/projects/site"), site);
    EXPECT_EQ(find("~/projects"), m_root);
}

TEST_F(FolderSearchTest, SkipsHiddenNodeModulesFilesAndLinksOut) {
    make("node_modules/left-pad");
    make(".cache/hidden-thing");
    make("app/node_modules/react");
    QFile(m_root + "/report").open(QIODevice::WriteOnly);
    QDir().mkpath(m_dir.filePath("outside/secret/inner"));
    ASSERT_TRUE(QFile::link(m_dir.filePath("outside/secret"), m_root + "/secret"));
    ASSERT_TRUE(QFile::link(m_dir.filePath("nowhere"), m_root + "/broken"));

    for (const char* name : {"left-pad", "hidden-thing", "react", "report", "secret", "inner", "broken"})
        EXPECT_EQ(find(name), std::nullopt) << name;
    // The path lies inside the root as text, but the link leads out of it.
    EXPECT_EQ(find(m_root + "/secret"), std::nullopt);

    // A link that stays inside the root is followed and returned resolved, under its own name.
    const QString target = make("real/target-folder");
    ASSERT_TRUE(QFile::link(target, m_root + "/shortcut"));
    // The target's key has nothing in common with "shortcut", so the match can only come from the
    // link's name.
    EXPECT_EQ(find("shortcut"), target);
}

TEST_F(FolderSearchTest, NoRootNoFolder) {
    // The folder from SetUp still exists but is no longer the root, and the new root is never
    // created.
    useRoot(m_dir.filePath("missing-root"));
    EXPECT_EQ(find("anything"), std::nullopt);
    useRoot("~/relative");
    EXPECT_EQ(find("anything"), std::nullopt);
}

}  // namespace
}  // namespace pellora
