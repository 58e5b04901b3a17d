// Workbooks: the package's parts as written, the limits, and LibreOffice reading the result.

#include "ConvertFixture.h"

#include "convert/NewFiles.h"
#include "convert/TableConversions.h"
#include "convert/Tables.h"
#include "convert/ToolRunner.h"
#include "convert/Workbook.h"

#include <QDirIterator>
#include <QProcess>

namespace pellora::testing {
namespace {

using FileConverter::Failure;
using FileConverter::Table;

const QByteArray kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const QByteArray kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

class WorkbookTest : public ConvertTest {
protected:
    // The workbook's parts, unpacked.
    QString unpack(const QString& workbook) const {
        const QString into = folder("unpacked-" + QFileInfo(workbook).completeBaseName());
        FileConverter::sync::run("/usr/bin/bsdtar", {"-xf", workbook, "-C", into});
        return into;
    }

    QByteArray sheet(const Table& rows, const QString& name = "Sheet") {
        const QString to = path("t.xlsx");
        QFile::remove(to);
        FileConverter::xlsx(rows, name, to).waitForFinished();
        const QByteArray part = FileConverter::readFile(unpack(to) + "/xl/worksheets/sheet1.xml");
        QDir(path("unpacked-t")).removeRecursively();
        return part;
    }

    QByteArray sheetData(const Table& rows) {
        const QByteArray part = sheet(rows);
        const qsizetype start = part.indexOf("<sheetData>") + 11;
        return part.mid(start, part.indexOf("</sheetData>") - start);
    }

    QByteArray sheetName(const QString& name) {
        const QString to = path("n.xlsx");
        QFile::remove(to);
        FileConverter::xlsx({}, name, to).waitForFinished();
        const QByteArray part = FileConverter::readFile(unpack(to) + "/xl/workbook.xml");
        QDir(path("unpacked-n")).removeRecursively();
        const qsizetype start = part.indexOf("name=\"") + 6;
        return part.mid(start, part.indexOf("\" sheetId") - start);
    }
};

TEST_F(WorkbookTest, ColumnLettersAndNumberCells) {
    const std::vector<std::pair<qsizetype, QString>> columns{{0, "A"}, {2, "C"}, {25, "Z"}, {26, "AA"}, {701, "ZZ"},
                                                             {702, "AAA"}, {16383, "XFD"}};
    for (const auto& [index, letters] : columns) EXPECT_EQ(FileConverter::workbook::column(index), letters);

    for (const char* number : {"0", "-0", "42", "3.14", "1.50", "1e5", "1E+300", "123456789012345"})
        EXPECT_TRUE(FileConverter::workbook::isNumber(QString(number))) << number;
    for (const char* text : {"007", "+5", ".5", "5.", "1e1000", "1234567890123456", " 1", "1 ", "", "-", "1e", "1.2.3"})
        EXPECT_FALSE(FileConverter::workbook::isNumber(QString(text))) << text;
}

TEST_F(WorkbookTest, PartsAreWrittenExactly) {
    const QString to = path("Budget.xlsx");
    FileConverter::xlsx({{"item", "2024"}, {"tea & <cake>", "", "1.50"}, {}}, "Budget", to).waitForFinished();
    const QString parts = unpack(to);

    QStringList files;
    QDirIterator it(parts, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files << QDir(parts).relativeFilePath(it.next());
    files.sort();
    EXPECT_EQ(files, (QStringList{"[Content_Types].xml", "_rels/.rels", "xl/_rels/workbook.xml.rels",
                                  "xl/styles.xml", "xl/workbook.xml", "xl/worksheets/sheet1.xml"}));

    const auto part = [&](const QString& name) { return FileConverter::readFile(parts + "/" + name); };
    EXPECT_EQ(part("[Content_Types].xml"),
              kDeclaration +
                  "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                  "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                  "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                  "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
                  "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                  "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/"
                  "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
                  "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/"
                  "vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/></Types>");
    EXPECT_EQ(part("_rels/.rels"),
              kDeclaration +
                  "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                  "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                  "relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    EXPECT_EQ(part("xl/workbook.xml"),
              kDeclaration + "<workbook xmlns=\"" + kMain +
                  "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
                  "<sheet name=\"Budget\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    EXPECT_EQ(part("xl/_rels/workbook.xml.rels"),
              kDeclaration +
                  "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                  "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                  "relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
                  "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
                  "Target=\"styles.xml\"/></Relationships>");
    EXPECT_EQ(part("xl/styles.xml"),
              kDeclaration + "<styleSheet xmlns=\"" + kMain +
                  "\"><fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font><font><b/><sz "
                  "val=\"11\"/><name val=\"Calibri\"/></font></fonts><fills count=\"2\"><fill><patternFill "
                  "patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill></fills><borders "
                  "count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders><cellStyleXfs "
                  "count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs><cellXfs "
                  "count=\"2\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/><xf "
                  "numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/></cellXfs>"
                  "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
                  "</styleSheet>");
    // Header cells are bold (style 1), numbers among them too; the empty B2 leaves a gap.
    EXPECT_EQ(part("xl/worksheets/sheet1.xml"),
              kDeclaration + "<worksheet xmlns=\"" + kMain +
                  "\"><sheetData><row r=\"1\"><c r=\"A1\" s=\"1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">item"
                  "</t></is></c><c r=\"B1\" s=\"1\"><v>2024</v></c></row><row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is>"
                  "<t xml:space=\"preserve\">tea &amp; &lt;cake&gt;</t></is></c><c r=\"C2\"><v>1.50</v></c></row>"
                  "<row r=\"3\"></row></sheetData></worksheet>");
}

TEST_F(WorkbookTest, CellTextsLoseWhatXmlCantCarry) {
    const QString longText(40000, u'x');
    const QByteArray data = sheetData({{}, {QString("a\r\nb"), QString("\r"), QString("q\"t\x01\x1f") + QChar(0xFFFE) +
                                                                                   QChar(0xFFFF) + "\tz",
                                           longText, QString::fromUtf8("\xF0\x9F\x98\x80")}});
    const QByteArray t = "<t xml:space=\"preserve\">";
    EXPECT_TRUE(data.contains("<c r=\"A2\" t=\"inlineStr\"><is>" + t + "a\nb</t>")) << data.left(300).constData();
    EXPECT_TRUE(data.contains("<c r=\"B2\" t=\"inlineStr\"><is>" + t + "</t></is></c>"));
    EXPECT_TRUE(data.contains(t + "q&quot;t\tz</t>"));
    EXPECT_TRUE(data.contains(t + QByteArray(32767, 'x') + "</t>"));
    EXPECT_TRUE(data.contains(t + "\xF0\x9F\x98\x80</t>"));
    EXPECT_TRUE(data.startsWith("<row r=\"1\"></row>"));
}

TEST_F(WorkbookTest, SheetNamesAreCleaned) {
    const std::vector<std::pair<QString, QByteArray>> cases{
        {"a/b:c[d]*e?f\\g", "abcdefg"},       {"[]:*?/\\", "Sheet1"}, {"", "Sheet1"},
        {QString(40, u'n'), QByteArray(31, 'n')}, {"R&D \"Q1\"", "R&amp;D &quot;Q1&quot;"},
    };
    for (const auto& [name, cleaned] : cases) EXPECT_EQ(sheetName(name), cleaned) << name.toStdString();
}

TEST_F(WorkbookTest, RowAndColumnLimits) {
    Table rows(1048576);
    rows.front() = {"first"};
    rows.back() = {"last"};
    const QString to = path("big.xlsx");
    FileConverter::xlsx(rows, "Big", to).waitForFinished();
    // Compressed in many pieces, read back whole (the reader checks every entry's CRC).
    QProcess unzip;
    unzip.start("/usr/bin/bsdtar", {"-xOf", to, "xl/worksheets/sheet1.xml"});
    ASSERT_TRUE(unzip.waitForFinished(60000));
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardError().constData();
    const QByteArray part = unzip.readAllStandardOutput();
    EXPECT_TRUE(part.endsWith("<row r=\"1048576\"><c r=\"A1048576\" t=\"inlineStr\"><is><t xml:space=\"preserve\">last"
                              "</t></is></c></row></sheetData></worksheet>"));

    rows.emplace_back();
    const QString over = path("over.xlsx");
    try {
        FileConverter::xlsx(rows, "Big", over).waitForFinished();
        ADD_FAILURE() << "one row too many was written";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.errorDescription(), "Excel holds at most 1,048,576 rows");
    }
    EXPECT_FALSE(QFile::exists(over));

    QStringList wide;
    for (int i = 0; i < 16385; ++i) wide << "1";
    try {
        FileConverter::xlsx({wide}, "Wide", over).waitForFinished();
        ADD_FAILURE() << "16,385 columns were written";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.errorDescription(), "Excel holds at most 16,384 columns");
    }
    EXPECT_FALSE(QFile::exists(over));
}

// A table read as it is written meets the limits part-way: nothing is left beside it, not even
// the name taken for the workbook.
TEST_F(WorkbookTest, TablesPastTheLimitsLeaveNothingBehind) {
    const QByteArray wide = "a\n" + QByteArray(16384, ',') + "\n";
    const QByteArray tall = QByteArray("1\n").repeated(1048577);
    for (const auto& [text, error] : {std::pair{wide, "Excel holds at most 16,384 columns"},
                                      std::pair{tall, "Excel holds at most 1,048,576 rows"}}) {
        QTemporaryDir dir;
        const QString csv = dir.path() + "/table.csv";
        QFile file(csv);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        EXPECT_EQ(failureOf([&] { FileConverter::table(csv, "xlsx").waitForFinished(); }), error);
        EXPECT_EQ(names(dir.path()), QStringList{"table.csv"});
    }
}

TEST_F(WorkbookTest, LibreOfficeReadsTheCellsBack) {
    const std::optional<QString> soffice = engine::path(Engine::libreOffice);
    ASSERT_TRUE(soffice) << "LibreOffice is installed by the scripts";
    const QString csv = write("Prices.csv", "name,price,code\n\"Tea, green\",3.25,007\n\"Zürich \"\"big\"\"\",42,\n-,1e5,x\n");
    const QString workbook = FileConverter::table(csv, "xlsx").result();
    EXPECT_EQ(workbook, path("Prices.xlsx"));

    const QString out = folder("out");
    const QString profile = "-env:UserInstallation=file://" + folder("profile");
    FileConverter::sync::run(*soffice, {profile, "--headless", "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76", "--outdir", out, workbook});
    EXPECT_EQ(FileConverter::rows(out + "/Prices.csv"),
              (Table{{"name", "price", "code"}, {"Tea, green", "3.25", "007"}, {"Zürich \"big\"", "42", ""},
                     {"-", "100000", "x"}}));
}

}  // namespace
}  // namespace pellora::testing
