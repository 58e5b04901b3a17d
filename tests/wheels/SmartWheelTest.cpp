// The smart wheel's pages for selections, and its slots run on real files: conversions written
// beside their sources, the outcome toasts, the shelf hand-over to the real shelf, the path copy.
#include "WheelFixture.h"

#include "convert/Engine.h"
#include "convert/ImageMagick.h"
#include "dashboard/Shelf.h"
#include "ui/Toast.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QProcess>

#include <gtest/gtest.h>

#include <stdexcept>

#include <signal.h>

namespace pellora::testing {
namespace {

// Checks what a selection of files offers on the wheel, then runs single slots and reads what they
// leave behind: files on disk, reveal calls, menus, the clipboard and the toast text. The tests
// first install a set of services, build pages from file URLs, pick a slot by its title and run
// it. Services, toast and shelf are shared by the whole process, so a test has to install its
// services before it asks for pages. A conversion goes on after its slot's run() returns, so its
// outcome is read once the toast is no longer busy.
class SmartWheelTest : public WheelFixture {
protected:
    void SetUp() override {
        WheelFixture::SetUp();
        ASSERT_TRUE(m_files.isValid());
    }

    // Builds the URL and creates nothing on disk, so tests that only look at titles can name files
    // and folders that don't exist.
    QUrl file(const QString& name) { return QUrl::fromLocalFile(m_files.filePath(name)); }
    // Writes a real 40x30 picture in the format its suffix names. The sides are even so that
    // halving gives exactly 20x15, and the colour is far from gray so that a grayscale copy can be
    // told from an unchanged one. A failed save is an EXPECT because ASSERT can't be used in a
    // function that returns a value.
    QUrl image(const QString& name) {
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(QColor(200, 60, 30));
        EXPECT_TRUE(picture.save(m_files.filePath(name)));
        return file(name);
    }

    static QStringList titles(const WheelPage& page) {
        QStringList out;
        for (const auto& s : page.slotList) out << s.title;
        return out;
    }
    // The reference points into the page, so the page must outlive its use. A page from a
    // temporary pages() result lasts until the end of the full expression, which is enough to run
    // the slot there, but not to keep the reference. A missing title throws, which fails the test
    // with that title in the message.
    static const WheelSlot& slotTitled(const WheelPage& page, const QString& title) {
        for (const auto& s : page.slotList)
            if (s.title == title) return s;
        throw std::runtime_error("no slot " + title.toStdString());
    }
    // Runs a slot and waits for its job's last toast.
    QString runAndWait(const WheelSlot& slot) {
        slot.run();
        // This relies on run() having made the toast busy before it returns; otherwise the wait
        // would end at once and the text could be an older toast's. On a timeout the text is still
        // returned, so the caller's comparison also shows where the job stood.
        EXPECT_TRUE(waitUntil([] { return !Toast::shared().model().busy(); })) << "still busy";
        return Toast::shared().model().text();
    }

    // The test framework builds a new fixture for each test, so names such as photo.jpg never meet
    // a file that another test left.
    QTemporaryDir m_files;
};

// The conversions of the fixture, where a conversion really writes the image beside its source.
SmartWheelServices writingConversions() {
    SmartWheelServices s = fakeConversions();
    s.convert = [](const QUrl& source, const ConvertFormat& format) {
        const QFileInfo info(source.toLocalFile());
        // Only the last suffix is replaced: photo.jpg with ext png gives photo.png, and a.b.jpg
        // would give a.b.png. A file already there under that name is overwritten.
        const QString out = info.absolutePath() + '/' + info.completeBaseName() + '.' + format.ext;
        // QImage picks the output format from the suffix. A source that can't be read gives a null
        // image, whose save returns false, so unreadable input and failed writing both end in this
        // exception.
        if (!QImage(info.filePath()).save(out)) throw std::runtime_error("Couldn't write " + out.toStdString());
        return std::vector<QUrl>{QUrl::fromLocalFile(out)};
    };
    return s;
}

TEST_F(SmartWheelTest, PagesFollowTheFirstFile) {
    smart_wheel::install(fakeConversions());
    struct Case {
        const char* what;
        QStringList files;
        QStringList convert;  // empty: no "Convert" page
        QStringList actions;
    };
    // These slots end the Actions page in all the cases below, whatever the files are; the cases
    // add what comes before them.
    const QStringList general{"Share", "Add to notch shelf", "Copy path"};
    // The kind of the first file picks the slots, and the number of files of that kind picks
    // between the one-file and the several-file action. That is why a.pdf with b.txt still counts
    // as one PDF and gets "One PDF per page", while two images beside a PDF lose "Grayscale" and
    // gain "All into one PDF".
    const Case cases[] = {
        {"one image", {"photo.jpg"}, {"To PNG", "To TIFF"},
         QStringList{"Compress to ZIP", "Half size", "Grayscale"} + general},
        {"two images and a PDF", {"a.jpg", "b.png", "c.pdf"}, {"To PNG", "To TIFF"},
         QStringList{"Compress to ZIP", "Half size", "All into one PDF"} + general},
        {"two PDFs", {"a.pdf", "b.pdf"}, {}, QStringList{"Compress to ZIP", "Smaller PDF", "Merge PDFs"} + general},
        {"one PDF", {"a.pdf", "b.txt"}, {}, QStringList{"Compress to ZIP", "Smaller PDF", "One PDF per page"} + general},
        {"a folder", {"Folder"}, {}, QStringList{"Compress to ZIP"} + general},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<QUrl> urls;
        for (const QString& f : c.files) urls.push_back(file(f));
        const auto pages = smart_wheel::pages(urls);
        // Actions is the last page whether or not a Convert page comes before it, so the tests
        // reach it with back() and reach Convert with front().
        const WheelPage& actions = pages.back();
        EXPECT_EQ(actions.title, "Actions");
        EXPECT_FALSE(actions.list);
        EXPECT_EQ(titles(actions), c.actions);
        if (c.convert.isEmpty()) {
            EXPECT_EQ(pages.size(), 1u);
        } else {
            // Fatal, unlike the checks around it: with a single page, pages[0] would be Actions
            // and the checks below would compare the wrong page.
            ASSERT_EQ(pages.size(), 2u);
            EXPECT_EQ(pages[0].title, "Convert");
            EXPECT_FALSE(pages[0].list);
            EXPECT_EQ(titles(pages[0]), c.convert);
            const auto& look = std::get<WheelSlot::Symbol>(pages[0].slotList[0].look);
            EXPECT_EQ(look.name, "photo");
            EXPECT_EQ(look.label, "PNG");
            EXPECT_EQ(pages[0].slotList[0].keywords, "PNG png png");
        }
    }

    // More than six targets make a list.
    smart_wheel::install(fakeConversions(8));
    EXPECT_TRUE(smart_wheel::pages({file("photo.jpg")}).front().list);
}

TEST_F(SmartWheelTest, TargetsThatNeedAMissingToolOnlySayWhatToInstall) {
    SmartWheelServices s = writingConversions();
    // The source is ignored, so both targets are offered for any file. The first names a tool and
    // the command that installs it; the second has no tool, which leaves its slot undimmed, and an
    // empty extension.
    s.targets = [](const QUrl&) {
        return std::vector<ConvertFormat>{
            {"gif", "gif", "GIF", ConvertFormat::Tool{"FFmpeg", "sudo apt-get install ffmpeg"}},
            {"extract", "", "Folder", std::nullopt},
        };
    };
    smart_wheel::install(s);
    const auto pages = smart_wheel::pages({image("clip.jpg")});
    const WheelSlot& gif = pages.front().slotList[0];
    EXPECT_EQ(gif.title, "GIF needs FFmpeg");
    EXPECT_TRUE(gif.dimmed);
    // A dimmed slot can still be run. It starts no job, so its toast is there as soon as run()
    // returns and nothing has to be waited for.
    gif.run();
    EXPECT_EQ(Toast::shared().model().text(), "GIF needs FFmpeg. Install it with: sudo apt-get install ffmpeg");
    EXPECT_TRUE(Toast::shared().model().error());
    EXPECT_FALSE(QFile::exists(m_files.filePath("clip.gif")));

    const WheelSlot& extract = pages.front().slotList[1];
    // The title follows the target's id here: "extract" becomes "Extract", not "To Folder" as its
    // label would give.
    EXPECT_EQ(extract.title, "Extract");
    EXPECT_EQ(std::get<WheelSlot::Symbol>(extract.look).name, "arrow.up.bin");
    EXPECT_FALSE(extract.dimmed);
}

TEST_F(SmartWheelTest, ConvertingWritesBesideTheSourcesAndShowsThem) {
    smart_wheel::install(writingConversions());
    const QUrl photo = image("photo.jpg");
    auto pages = smart_wheel::pages({photo});
    const WheelSlot& toPng = slotTitled(pages.front(), "To PNG");
    // Run by hand instead of through runAndWait, because the busy toast has to be seen before the
    // wait lets the job's outcome replace it.
    toPng.run();
    EXPECT_EQ(Toast::shared().model().text(), "Converting to PNG\u2026");
    EXPECT_TRUE(Toast::shared().model().busy());
    ASSERT_TRUE(waitUntil([] { return !Toast::shared().model().busy(); }));
    EXPECT_EQ(Toast::shared().model().text(), "Saved photo.png");
    EXPECT_FALSE(Toast::shared().model().error());
    EXPECT_FALSE(QImage(m_files.filePath("photo.png")).isNull());
    // The outer vector holds one entry per reveal call, the inner list the paths of that call. One
    // conversion must therefore leave exactly one call with one path.
    EXPECT_EQ(m_fileManager->revealed, std::vector<QStringList>{{m_files.filePath("photo.png")}});

    // Every selected file that offers the target takes part; the toast names the ones skipped, and
    // the results show together, in one call.
    const QUrl second = image("second.png");
    const QUrl notes = file("notes.txt");
    pages = smart_wheel::pages({photo, notes, second});
    // Of three files two are converted, so the saved ones are counted and the single skipped one
    // is named. The next run has it the other way round: one saved file is named and two skipped
    // ones are counted.
    EXPECT_EQ(runAndWait(slotTitled(pages.front(), "To TIFF")), "Saved 2 files. notes.txt can't become TIFF.");
    EXPECT_TRUE(QFile::exists(m_files.filePath("photo.tiff")));
    EXPECT_TRUE(QFile::exists(m_files.filePath("second.tiff")));
    EXPECT_EQ(m_fileManager->revealed.back(), QStringList({m_files.filePath("photo.tiff"), m_files.filePath("second.tiff")}));
    EXPECT_EQ(runAndWait(slotTitled(smart_wheel::pages({photo, notes, file("more.txt")}).front(), "To TIFF")),
              "Saved photo.tiff. 2 files can't become TIFF.");
}

TEST_F(SmartWheelTest, FailuresAndEmptyResultsAreErrors) {
    SmartWheelServices s = writingConversions();
    // The return type is spelled out because a lambda that only throws would be deduced to return
    // void, which doesn't fit the service's signature.
    s.convert = [](const QUrl&, const ConvertFormat&) -> std::vector<QUrl> { throw std::runtime_error("Couldn't read photo.jpg"); };
    smart_wheel::install(s);
    const auto pages = smart_wheel::pages({image("photo.jpg")});
    EXPECT_EQ(runAndWait(pages.front().slotList[0]), "Couldn't read photo.jpg");
    EXPECT_TRUE(Toast::shared().model().error());

    // A job that yields nothing.
    SmartWheelServices none = s;
    none.convert = [](const QUrl&, const ConvertFormat&) { return std::vector<QUrl>{}; };
    smart_wheel::install(none);
    EXPECT_EQ(runAndWait(smart_wheel::pages({image("photo.jpg")}).front().slotList[0]), "Nothing to convert");
    // Covers both runs above: neither the exception nor the empty result may open the file
    // manager.
    EXPECT_TRUE(m_fileManager->revealed.empty());

    // A file action that isn't wired says so rather than pretending.
    const auto actions = smart_wheel::pages({image("photo.jpg")}).back();
    // The slot is offered although nothing stands behind it, so the lack shows only when it is
    // run, and at once, without a job to wait for.
    slotTitled(actions, "Half size").run();
    EXPECT_EQ(Toast::shared().model().text(), "Shrinking isn't available yet.");
    EXPECT_TRUE(Toast::shared().model().error());
}

TEST_F(SmartWheelTest, ShareOffersTheDesktopsWaysAndIsLeftOutWithoutAny) {
    smart_wheel::install(fakeConversions());
    m_sharing->offer({{"email", "Email"}, {"kdeconnect:1f", "Ann & Bo's phone (KDE Connect)"}},
                     QStringLiteral("The mail client couldn't be opened."));
    // The ways are looked up ahead of time and the pages use what was found last. Both calls must
    // therefore come before pages(), and again after the offer changes, or the Share slot would
    // reflect the earlier offer.
    smart_wheel::lookForShareWays();
    smart_wheel::waitForShareWays();
    const std::vector<QUrl> files{file("a.jpg"), file("b.pdf")};
    slotTitled(smart_wheel::pages(files).back(), "Share").run();
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << "no menu at the pointer";
    QStringList shown;
    for (QAction* a : menu->actions()) shown << a->text();
    // A single & in an action's text marks a keyboard mnemonic and isn't drawn, so the menu has to
    // double it for the name to read "Ann & Bo's phone".
    EXPECT_EQ(shown, (QStringList{"Email", "Ann && Bo's phone (KDE Connect)"}));
    // trigger() runs the action without a click, so the menu doesn't close by itself and would
    // stay the active popup.
    menu->actions().front()->trigger();
    menu->close();
    ASSERT_TRUE(waitUntil([&] { return !m_sharing->shared().empty(); }));
    EXPECT_EQ(m_sharing->shared().front(),
              std::make_pair(QStringLiteral("email"), QStringList{files[0].toLocalFile(), files[1].toLocalFile()}));
    // Waits for the text itself, since the failure may be told only after the share request has
    // been recorded.
    EXPECT_TRUE(waitUntil([] { return Toast::shared().model().text() == "The mail client couldn't be opened."; }));
    EXPECT_TRUE(Toast::shared().model().error());

    m_sharing->offer({});
    smart_wheel::lookForShareWays();
    smart_wheel::waitForShareWays();
    // Looks through the titles because slotTitled would throw for a slot that is rightly missing.
    EXPECT_FALSE(titles(smart_wheel::pages(files).back()).contains("Share"));
}

TEST_F(SmartWheelTest, FileActionsRunOnTheirFiles) {
    SmartWheelServices s = fakeConversions();
    std::vector<QUrl> zipped;
    // The archive gets the selection whole and in order, the PDF included, while imagesToPDF below
    // gets just the two images out of the three files.
    s.zip = [this, &zipped](const std::vector<QUrl>& files) {
        zipped = files;
        QFile archive(m_files.filePath("Archive.zip"));
        archive.open(QIODevice::WriteOnly);
        archive.write("PK");
        return QUrl::fromLocalFile(archive.fileName());
    };
    s.imagesToPDF = [this](const std::vector<QUrl>& files) {
        EXPECT_EQ(files.size(), 2u);  // the images only
        // No such file is written: the toast takes the name from the returned URL.
        return file("Images.pdf");
    };
    smart_wheel::install(s);
    const std::vector<QUrl> selection{image("a.jpg"), image("b.png"), file("c.pdf")};
    // Copies the page out of the temporary vector, so references to its slots stay valid through
    // the rest of the test.
    const auto actions = smart_wheel::pages(selection).back();
    EXPECT_EQ(runAndWait(slotTitled(actions, "Compress to ZIP")), "Saved Archive.zip");
    EXPECT_EQ(zipped, selection);
    EXPECT_EQ(runAndWait(slotTitled(actions, "All into one PDF")), "Saved Images.pdf");
}

TEST_F(SmartWheelTest, TheShelfAndTheClipboard) {
    SmartWheelServices s;
    // Only the shelf hand-over is the real one; the other services stay unset, and the slots used
    // here don't need them.
    s.shelfPaste = smart_wheel::systemServices().shelfPaste;
    smart_wheel::install(s);
    const std::vector<QUrl> selection{image("one.png"), image("two one.png"), image("three.png")};
    const auto actions = smart_wheel::pages(selection).back();

    // Every toast shown, in order: the outcome is said once, when the copies have ended.
    QStringList shown;
    QObject::connect(&Toast::shared().model(), &ToastModel::changed, [&shown] {
        const QString text = Toast::shared().model().text();
        // The model may signal a change while its text stays the same, so repeats in a row are
        // recorded once.
        if (shown.isEmpty() || shown.back() != text) shown << text;
    });
    const auto handOver = [&shown](const std::vector<QUrl>& files) {
        // Clearing first lets a toast count again even if it has the same text as the one before
        // this hand-over.
        shown.clear();
        slotTitled(smart_wheel::pages(files).back(), "Add to notch shelf").run();
        EXPECT_TRUE(waitUntil([&shown] { return !shown.isEmpty(); }));
        Shelf::shared().waitForPendingWork();
        // The condition never holds, so this simply lets 50 ms pass, and its result is left
        // unchecked on purpose.
        waitUntil([] { return false; }, 50);  // anything said late would be heard
        return shown;
    };
    EXPECT_EQ(handOver(selection), QStringList({"Added to the shelf"}));
    EXPECT_FALSE(Toast::shared().model().error());
    EXPECT_TRUE(QFile::exists(Shelf::shared().folder() + "/two one.png"));

    // Files that are already the shelf's own: nothing is taken, and no toast claims otherwise.
    const QUrl shelved = QUrl::fromLocalFile(Shelf::shared().folder() + "/one.png");
    EXPECT_EQ(handOver({shelved}), QStringList({"Nothing was added to the shelf."}));
    EXPECT_TRUE(Toast::shared().model().error());

    // A file that is gone by the time the action runs: said, and not claimed as added.
    const QUrl gone = QUrl::fromLocalFile(m_files.filePath("gone.png"));
    EXPECT_EQ(handOver({gone}), QStringList({"Nothing was added to the shelf: \u201cgone.png\u201d doesn't exist."}));
    EXPECT_TRUE(Toast::shared().model().error());

    // A file whose copy fails (reading this process's own memory from its start does): the
    // failure is said, once, and the shelf is never claimed to have it.
    EXPECT_EQ(handOver({QUrl::fromLocalFile("/proc/self/mem")}),
              QStringList({"Nothing was added to the shelf: \u201cmem\u201d couldn't be copied: Input/output error."}));
    EXPECT_TRUE(Toast::shared().model().error());
    // A partly failed hand-over names both outcomes in one toast. three.png was handed over
    // before, but its source lies outside the shelf's folder, so it counts as added again.
    EXPECT_EQ(handOver({QUrl::fromLocalFile("/proc/self/mem"), file("three.png")}),
              QStringList({"Added to the shelf. Not added: \u201cmem\u201d couldn't be copied: Input/output error."}));

    slotTitled(actions, "Copy path").run();
    // Plain local paths, one per line with no newline at the end; the space in "two one.png" stays
    // a space and isn't written as %20.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              m_files.filePath("one.png") + '\n' + m_files.filePath("two one.png") + '\n' + m_files.filePath("three.png"));
    EXPECT_EQ(Toast::shared().model().text(), "Copied 3 paths");
    slotTitled(smart_wheel::pages({selection[1]}).back(), "Copy path").run();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), m_files.filePath("two one.png"));
    EXPECT_EQ(Toast::shared().model().text(), "Copied the path");
}

// The services the application installs, on real files: file conversion's routing and converters
// and the real shelf.
TEST_F(SmartWheelTest, TheSystemsConversionsOnRealFiles) {
    m_dataDirs.reset();  // the system's MIME types name the image formats
    smart_wheel::install(smart_wheel::systemServices());
    // The targets offered depend on the formats learned here, so the test stops if learning them
    // doesn't finish.
    ASSERT_TRUE(learnFormats());
    const QUrl photo = image("photo.jpg");
    auto pages = smart_wheel::pages({photo});
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages.front().title, "Convert");
    const QStringList convert = titles(pages.front());
    EXPECT_TRUE(convert.contains("To PNG")) << convert.join(", ").toStdString();
    EXPECT_FALSE(convert.contains("To JPEG"));  // not its own format
    EXPECT_EQ(titles(pages.back()), (QStringList{"Compress to ZIP", "Half size", "Grayscale", "Share",
                                                 "Add to notch shelf", "Copy path"}));

    EXPECT_EQ(runAndWait(slotTitled(pages.front(), "To PNG")), "Saved photo.png");
    EXPECT_EQ(QImage(m_files.filePath("photo.png")).size(), QSize(40, 30));
    EXPECT_EQ(runAndWait(slotTitled(pages.front(), "To PDF")), "Saved photo.pdf");
    EXPECT_EQ(runAndWait(slotTitled(pages.back(), "Half size")), "Saved photo (small).jpg");
    EXPECT_EQ(QImage(m_files.filePath("photo (small).jpg")).size(), QSize(20, 15));
    EXPECT_EQ(runAndWait(slotTitled(pages.back(), "Grayscale")), "Saved photo (gray).jpg");
    // The source's colour has unequal red, green and blue, so an unchanged copy would fail this.
    EXPECT_TRUE(QImage(m_files.filePath("photo (gray).jpg")).isGrayscale());
    // A single file keeps its suffix in the archive's name, so photo.jpg gives photo.jpg.zip.
    EXPECT_EQ(runAndWait(slotTitled(pages.back(), "Compress to ZIP")), "Saved photo.jpg.zip");
    EXPECT_FALSE(Toast::shared().model().error());

    // The archive unpacks beside itself.
    const auto archive = smart_wheel::pages({file("photo.jpg.zip")});
    const QString unpacked = runAndWait(slotTitled(archive.front(), "Extract"));
    EXPECT_FALSE(Toast::shared().model().error()) << unpacked.toStdString();
    // The toast reads "Saved " and then the folder's name. mid(6) drops those six characters, so
    // the test follows whatever name the extraction chose.
    EXPECT_TRUE(QFile::exists(m_files.filePath(unpacked.mid(6) + "/photo.jpg"))) << unpacked.toStdString();

    // Two images make one PDF; the zip of several is "Archive.zip".
    const std::vector<QUrl> two{photo, image("second.png")};
    pages = smart_wheel::pages(two);
    EXPECT_EQ(runAndWait(slotTitled(pages.back(), "All into one PDF")), "Saved Images.pdf");
    EXPECT_EQ(runAndWait(slotTitled(pages.back(), "Compress to ZIP")), "Saved Archive.zip");

    // Data files go through the dispatcher to their own converter.
    QFile data(m_files.filePath("rows.json"));
    ASSERT_TRUE(data.open(QIODevice::WriteOnly));
    data.write("[{\"a\": 1}]");
    // Closing flushes the buffered bytes; the converter opens the file by its path and could
    // otherwise find it empty.
    data.close();
    pages = smart_wheel::pages({file("rows.json")});
    // Without a Convert page front() would be Actions, and the slot looked up below would be
    // missing for a misleading reason.
    ASSERT_EQ(pages.front().title, "Convert");
    EXPECT_EQ(runAndWait(slotTitled(pages.front(), "To CSV")), "Saved rows.csv");
    EXPECT_FALSE(Toast::shared().model().error());
    QFile csv(m_files.filePath("rows.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // The object's key becomes the header line and its value the only row, with no newline after
    // it.
    EXPECT_EQ(csv.readAll(), "a\n1");

    // A clip comes back smaller, through FFmpeg.
    const QString clip = m_files.filePath("clip.mp4");
    // One second of a 320x240 test pattern at 25 frames a second. Quality 1 is the encoder's
    // finest and makes a large file, which leaves room for the smaller copy. execute() returns a
    // negative value when ffmpeg can't be started, so a missing program stops the test here.
    ASSERT_EQ(QProcess::execute("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-t", "1",
                                           "-c:v", "mpeg4", "-q:v", "1", clip}),
              0);
    pages = smart_wheel::pages({QUrl::fromLocalFile(clip)});
    EXPECT_EQ(runAndWait(slotTitled(pages.back(), "Smaller video")), "Saved clip (smaller).mp4");
    EXPECT_LT(QFileInfo(m_files.filePath("clip (smaller).mp4")).size(), QFileInfo(clip).size());

    slotTitled(smart_wheel::pages({photo}).back(), "Add to notch shelf").run();
    Shelf::shared().waitForPendingWork();
    EXPECT_TRUE(waitUntil([] { return Toast::shared().model().text() == "Added to the shelf"; }));
    EXPECT_TRUE(QFile::exists(Shelf::shared().folder() + "/photo.jpg"));
}

// An ImageMagick that never finishes listing its formats, or lists without end, is ended with
// everything it started, and the wheel offers what the image plugins write instead of looking the
// formats up for good.
TEST_F(SmartWheelTest, AnImageMagickThatHangsOrFloodsIsEndedAndThePluginsFormatsAreOffered) {
    m_dataDirs.reset();  // the system's MIME types name the image formats
    // Sets the short limit for the test's length and puts the defaults back in its destructor,
    // which also runs when an ASSERT leaves the test early. It resets the search folders too,
    // since the loop below changes them.
    struct ShortListingTime {
        ShortListingTime() { FileConverter::setListingTime(std::chrono::seconds(2)); }
        ~ShortListingTime() {
            FileConverter::setListingTime(std::nullopt);
            engine::setSearchFolders(std::nullopt);
        }
    } shortTime;
    smart_wheel::install(smart_wheel::systemServices());
    const QUrl photo = image("photo.png");
    // A process counts as gone when its stat file can't be opened or when its state is Z: killed,
    // but not yet collected by its parent. The state follows the name in brackets, as in "1234
    // (sh) Z".
    const auto gone = [](const QByteArray& pid) {
        QFile stat("/proc/" + pid.trimmed() + "/stat");
        return !stat.open(QIODevice::ReadOnly) || stat.readAll().contains(") Z ");
    };
    struct Case {
        const char* what;
        QByteArray listing;  // what it does when asked for its formats
    };
    // The first script leaves a background child and notes its id, so ending the shell alone isn't
    // enough. The second prints up to 100,000,000 bytes and creates "listed" only after that, so
    // the file tells whether the output was read to its end.
    const std::vector<Case> cases{
        {"hangs", "sleep 600 & echo $! > child; wait"},
        {"floods", "yes '      PNG* PNG       rw-   Portable Network Graphics' | head -c 100000000; touch listed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = m_files.filePath(c.what);
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile script(folder + "/convert");
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The script moves into its own folder so that its notes land there, and writes its
        // process id before anything else. It misbehaves only when called with "-list format"; any
        // other call exits at once with success.
        script.write("#!/bin/sh\ncd '" + folder.toUtf8() + "'\necho $$ > pid\n[ \"$1 $2\" = '-list format' ] && { " +
                     c.listing + "; }\nexit 0\n");
        // Linux refuses to execute a file that is still open for writing, so the script must be
        // closed before anything runs it.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        engine::setSearchFolders(QStringList{folder});

        // Learning must report that it finished even though the listing was cut short; the pages
        // are then built from the image plugins' formats.
        EXPECT_TRUE(learnFormats());
        const auto pages = smart_wheel::pages({photo});
        ASSERT_FALSE(pages.empty());
        EXPECT_EQ(pages.front().title, "Convert");
        const QStringList convert = titles(pages.front());
        EXPECT_TRUE(convert.contains("To JPEG")) << convert.join(", ").toStdString();
        EXPECT_TRUE(convert.contains("To TIFF")) << convert.join(", ").toStdString();
        EXPECT_FALSE(convert.contains("To PSD")) << "nothing through ImageMagick";

        EXPECT_FALSE(QFile::exists(folder + "/listed")) << "read to its end";
        for (const char* name : {"pid", "child"}) {
            QFile noted(folder + "/" + name);
            // Only the script that hangs writes "child", so a missing note is skipped.
            if (!noted.open(QIODevice::ReadOnly)) continue;
            const QByteArray pid = noted.readAll();
            EXPECT_TRUE(waitUntil([&] { return gone(pid); })) << name << " still runs";
            // Reached with a live process only if the check above failed; it keeps the 600-second
            // sleep from outliving the test.
            if (!gone(pid)) ::kill(pid.trimmed().toInt(), SIGKILL);
        }
    }
}

}  // namespace
}  // namespace pellora::testing
