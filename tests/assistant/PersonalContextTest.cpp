/*
 * Plants context.json files and checks what ContextStore derives from them: the text block for the
 * model, the editor name and the projects root. The tests rewrite the file and ask again with no
 * reload step between, so the answers have to follow the file as it is at the time of the call. A
 * file that breaks the format has to give the same answers as no file at all, while an empty
 * object is valid and still yields the project folders.
 */
#include "assistant/PersonalContext.h"
#include "fakes/FakeTerminal.h"

#include "support/ScopedEnv.h"
#include "support/TestPlatform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace pellora {
namespace {

class PersonalContextTest : public testing::PlatformTest {
protected:
    // Takes the services that the base set-up left, swaps the terminal and installs them again, so
    // everything else stays as the base fixture made it.
    void SetUp() override {
        PlatformTest::SetUp();
        m_root = m_dir.filePath("projects");
        QDir().mkpath(m_root);
        // A desktop with a terminal: the block offers the shortcuts.
        auto services = platform::services();
        services.terminal = std::make_shared<fakes::FakeTerminal>();
        platform::install(services);
    }

    // Asks ContextStore for the path, so the file lands where it will be read. The folder is
    // created first, and a second call in the same test replaces the earlier content.
    void writeContext(const QByteArray& json) {
        QDir().mkpath(QFileInfo(ContextStore::url()).path());
        QFile f(ContextStore::url());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(json);
    }
    // A bare key and value without braces or comma, to be joined into a JSON text. The path goes
    // in unescaped, so it must hold no quotes or backslashes.
    QByteArray rootKey() const { return "\"projects_root\": \"" + m_root.toUtf8() + "\""; }

    QString m_root;
};

// With no file, load() has nothing to return and the block is empty, yet the editor still has a
// default, so callers need no check of their own.
TEST_F(PersonalContextTest, NoFileNoBlock) {
    EXPECT_EQ(ContextStore::url(), m_folders->applicationSupport() + "/Pellora/context.json");
    EXPECT_EQ(ContextStore::promptBlock(), "");
    EXPECT_FALSE(ContextStore::load());
    EXPECT_EQ(ContextStore::editor(), "Visual Studio Code");
}

TEST_F(PersonalContextTest, EmptyObjectGivesOnlyTheProjectFolders) {
    writeContext("{}");
    const QString home = m_dir.filePath("home");
    // Points the default root at a temporary home, so that the result does not depend on the
    // desktop of whoever runs the test. It has to stay alive until the last call below.
    const testing::ScopedEnv homeEnv("HOME", home.toUtf8());
    QDir().mkpath(home + "/Desktop/site");
    // canonicalFilePath() returns an empty string for a path that does not exist, so the folder
    // has to be created before this line.
    const QString desktop = QFileInfo(home + "/Desktop").canonicalFilePath();
    EXPECT_EQ(ContextStore::promptBlock(),
              "Project folders under " + desktop + " (open with open_folder, editor default Visual Studio Code):\n  site\n");
    EXPECT_EQ(ContextStore::projectsRoot(), desktop);

    // No desktop folder: the home folder, where an AI agent can still be started.
    QDir(home + "/Desktop").removeRecursively();
    EXPECT_EQ(ContextStore::projectsRoot(), QFileInfo(home).canonicalFilePath());
}

TEST_F(PersonalContextTest, FullContextRendersEverySection) {
    QDir root(m_root);
    // Together with the entries below, covers what counts as a project: a folder or a link to one.
    // The hidden folder, the plain file and the broken link are left out, which gives "Alpha,
    // beta, link, zeta".
    for (const char* d : {"zeta", "Alpha", "beta", ".hidden"}) root.mkpath(d);
    QFile(m_root + "/notes.txt").open(QIODevice::WriteOnly);
    QDir().mkpath(m_dir.filePath("elsewhere/linked"));
    QFile::link(m_dir.filePath("elsewhere/linked"), m_root + "/link");
    QFile::link(m_dir.filePath("missing"), m_root + "/broken");

    writeContext(R"({
      "github": {"org": "acme", "user": "jo", "extra": 1,
                 "url_patterns": {"prs": "https://github.com/acme/{repo}/pulls", "b": "B", "a": "A"},
                 "repos": [{"name": "web", "description": "the site"}, {"name": "api", "description": ""}]},
      "editor": "Zed",
      "terminal_shortcuts": [
        {"name": "notes", "does": "context only", "remote": true},
        {"name": "gpu", "does": "ssh into the GPU box", "command": "ssh gpu", "remote": true, "forward": true},
        {"name": "logs", "does": "tail logs", "command": "tail -f x", "remote": false, "confirm": true, "cwd": "web"}
      ],
      "servers": [{"name": "gpu", "host": "10.0.0.2", "note": null}, {"name": "db", "cloud": "gcp"}],
      "links": [{"name": "Docs", "url": "https://docs.acme.dev"}, {"name": "CI", "url": "https://ci.acme.dev"}],
      "safari_profiles": ["Work", "Personal"],
      "unknown": {"anything": [1, 2]},
      )" + rootKey() + "}");

    // URL patterns come out sorted by key, a, b, prs, while repos, shortcuts and links keep the
    // order of the file. An empty description drops its dash. "notes" has no command, so it is
    // marked [no-run] and its remote flag is not shown. Servers are written as compact JSON with
    // sorted keys, and a null value disappears.
    const QString expected =
        "GitHub org \"acme\" (user jo). URL patterns:\n"
        "  a: A\n"
        "  b: B\n"
        "  prs: https://github.com/acme/{repo}/pulls\n"
        "Repos (name \u2014 description):\n"
        "  web \u2014 the site\n"
        "  api\n"
        "Terminal shortcuts (run with run_shortcut by name; ones marked [no-run] are context only):\n"
        "  notes [no-run]: context only\n"
        "  gpu [takes a remote command]: ssh into the GPU box\n"
        "  logs: tail logs\n"
        "Servers: [{\"host\":\"10.0.0.2\",\"name\":\"gpu\"},{\"cloud\":\"gcp\",\"name\":\"db\"}]\n"
        "Browser profiles: Work, Personal\n"
        "Saved links:\n"
        "  Docs: https://docs.acme.dev\n"
        "  CI: https://ci.acme.dev\n"
        "Project folders under " + QFileInfo(m_root).canonicalFilePath() +
        " (open with open_folder, editor default Zed):\n"
        "  Alpha, beta, link, zeta\n";
    EXPECT_EQ(ContextStore::promptBlock(), expected);

    const auto ctx = ContextStore::load();
    ASSERT_TRUE(ctx);
    ASSERT_TRUE(ctx->terminal_shortcuts);
    // The block shows neither cwd nor confirm nor forward, so these are checked on the decoded
    // context.
    EXPECT_EQ((*ctx->terminal_shortcuts)[2].cwd, "web");
    EXPECT_EQ((*ctx->terminal_shortcuts)[2].confirm, true);
    EXPECT_EQ((*ctx->terminal_shortcuts)[1].forward, true);
    EXPECT_EQ(ContextStore::editor(), "Zed");
}

// Empty lists drop their headings, except for the two under GitHub, which appear once an org is
// given. A missing user is shown as "?", and a null editor counts as absent. The folder line is
// printed even with no folders, which leaves its two spaces of indentation.
TEST_F(PersonalContextTest, SmallContextsAndEmptyLists) {
    writeContext(R"({"github": {"org": "solo", "url_patterns": {}, "repos": []},
                     "servers": [], "links": [], "terminal_shortcuts": [], "safari_profiles": [],
                     "editor": null, )" + rootKey() + "}");
    EXPECT_EQ(ContextStore::promptBlock(),
              "GitHub org \"solo\" (user ?). URL patterns:\n"
              "Repos (name \u2014 description):\n"
              "Project folders under " + QFileInfo(m_root).canonicalFilePath() +
              " (open with open_folder, editor default Visual Studio Code):\n  \n");
}

// The tilde is not expanded, neither in the returned root nor in the block, and no folder names
// are listed for it.
TEST_F(PersonalContextTest, RootIsUsedAsWritten) {
    writeContext(R"({"projects_root": "~/projects"})");
    EXPECT_EQ(ContextStore::projectsRoot(), "~/projects");
    EXPECT_EQ(ContextStore::promptBlock(),
              "Project folders under ~/projects (open with open_folder, editor default Visual Studio Code):\n  \n");
}

TEST_F(PersonalContextTest, AnyBrokenRuleMakesTheWholeFileUnusable) {
    // Most rows break one rule: a required key is missing, a value has the wrong type or is null,
    // or the top level is not an object. In the row with both spellings, "Editor" is merely
    // unknown and the number under "editor" does the damage. The unclosed row would yield "Zed" if
    // a partly read file were used.
    const std::vector<QByteArray> broken{
        R"({"terminal_shortcuts": [{"name": "x"}]})",
        R"({"links": [{"name": "x"}]})",
        R"({"terminal_shortcuts": [{"name": "x", "does": "y", "forward": "yes"}]})",
        R"({"github": {"org": "a", "url_patterns": {}}})",
        R"({"github": {"org": "a", "url_patterns": {"x": 1}, "repos": []}})",
        R"({"github": {"org": "a", "url_patterns": {}, "repos": [{"name": "r", "description": null}]}})",
        R"({"servers": [{"host": "h"}]})",
        R"({"safari_profiles": "Work"})",
        R"({"projects_root": 5})",
        R"({"Editor": "Zed", "editor": 1})",
        R"([])",
        R"({"editor": "Zed",)",
        "",
    };
    for (const QByteArray& json : broken) {
        writeContext(json);
        EXPECT_EQ(ContextStore::promptBlock(), "") << json.data();
        EXPECT_EQ(ContextStore::editor(), "Visual Studio Code") << json.data();
    }
    writeContext(R"({"Editor": "Zed"})");  // keys match exactly; unknown ones are ignored
    EXPECT_EQ(ContextStore::editor(), "Visual Studio Code");
    // An ignored key and a rejected file both give the default editor. The block tells them apart,
    // since it is empty only in the second case.
    EXPECT_NE(ContextStore::promptBlock(), "");
}

}  // namespace
}  // namespace pellora
