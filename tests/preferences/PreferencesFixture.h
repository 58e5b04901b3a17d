#pragma once

#include "fakes/FakeFileManager.h"
#include "fakes/FakeWorkspace.h"
#include "platform/Platform.h"
#include "platform/linux/MprisPlayers.h"
#include "preferences/PreferencesView.h"
#include "preferences/ShortcutRecorder.h"
#include "support/ScopedEnv.h"
#include "support/TestPlatform.h"
#include "wheels/WheelStore.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>

#include <memory>
#include <ostream>

// Readable QStrings in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace pellora::testing {

// Platform services over a temporary folder (data home and trash included), a fake workspace and
// file manager, the applications of that data home, and a form made on demand around a recorder
// without callbacks.
class PreferencesTest : public PlatformTest {
public:
    void SetUp() override {
        PlatformTest::SetUp();
        m_dataHome = std::make_unique<ScopedEnv>("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath("data")));
        m_dataDirs = std::make_unique<ScopedEnv>("XDG_DATA_DIRS", QFile::encodeName(m_dir.filePath("no-data")));
        QDir().mkpath(m_dir.filePath("data/applications"));
        m_workspace = std::make_shared<fakes::FakeWorkspace>();
        m_files = std::make_shared<fakes::FakeFileManager>();
        auto services = platform::services();
        services.workspace = m_workspace;
        services.fileManager = m_files;
        services.musicPlayers = std::make_shared<platform::linux_backend::MprisPlayers>();
        platform::install(services);
        WheelStore::resetShared();
    }
    void TearDown() override {
        m_view.reset();
        m_recorder.reset();
        WheelStore::resetShared();
        PlatformTest::TearDown();
        m_dataDirs.reset();
        m_dataHome.reset();
    }

    // The form as the window's first show makes it.
    PreferencesView& view() {
        if (!m_recorder) m_recorder = std::make_unique<ShortcutRecorder>();
        if (!m_view) {
            m_view = std::make_unique<PreferencesView>(*m_recorder);
            m_view->resize(620, 900);
        }
        return *m_view;
    }
    // As a restart would: the settings read again from the same file, a new form.
    PreferencesView& reopen() {
        m_view.reset();
        m_recorder.reset();
        WheelStore::resetShared();
        reopenDefaults();
        return view();
    }

    // The first widget of the form named so for screen readers (a button without a name of its
    // own goes by its text).
    template <class W = QWidget>
    W* named(const QString& accessibleName) {
        W* found = nullptr;
        for (W* w : view().findChildren<W*>()) {
            QString name = w->accessibleName();
            if (auto* b = qobject_cast<QAbstractButton*>(w); b && name.isEmpty()) name = b->text();
            if (name == accessibleName && !found) found = w;
        }
        EXPECT_NE(found, nullptr) << accessibleName.toStdString();
        return found;
    }

    // A desktop entry in the data home's applications folder; its path.
    QString desktopEntry(const QString& id, const QString& name) {
        const QString path = m_dir.filePath("data/applications/" + id + ".desktop");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec=true\n");
        return path;
    }

    std::unique_ptr<ScopedEnv> m_dataHome, m_dataDirs;
    std::shared_ptr<fakes::FakeWorkspace> m_workspace;
    std::shared_ptr<fakes::FakeFileManager> m_files;
    std::unique_ptr<ShortcutRecorder> m_recorder;
    std::unique_ptr<PreferencesView> m_view;
};

}  // namespace pellora::testing
