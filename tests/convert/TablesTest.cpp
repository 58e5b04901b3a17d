// Reading and writing delimited tables, and the table conversions built on them.

#include "ConvertFixture.h"

#include "convert/Dispatcher.h"
#include "convert/NewFiles.h"
#include "convert/TableConversions.h"
#include "convert/Tables.h"

#include "platform/SystemError.h"

#include <QDeadlineTimer>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pellora::testing {
namespace {

using FileConverter::Table;
using nlohmann::json;

class TablesTest : public ConvertTest {
protected:
    QByteArray read(const QString& name) const { return FileConverter::readFile(path(name)); }
};

TEST_F(TablesTest, ReadsQuotesLineBreaksAndRaggedRows) {
    struct Case {
        const char* text;
        Table rows;
    };
    const std::vector<Case> cases{
        {"", {}},
        {"\n", {{""}}},
        {"a,b\n\nc", {{"a", "b"}, {""}, {"c"}}},
        {"a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
        {"a\rb", {{"ab"}}},
        {"\"x,y\nz\",\"q\"\"r\",\"\r\n\"", {{"x,y\nz", "q\"r", "\r\n"}}},
        {"\"abc\"def", {{"abcdef"}}},
        {"ab\"c,d\"e", {{"abc,de"}}},
        {"\"a\"\r\nb", {{"a"}, {"b"}}},
        {"\"a\"", {{"a"}}},
        {"a,\"open\nrest,x", {{"a", "open\nrest,x"}}},
        {"a,b,c\n1\n1,2,3,4\n", {{"a", "b", "c"}, {"1"}, {"1", "2", "3", "4"}}},
        {",\n", {{"", ""}}},
    };
    for (const Case& c : cases) EXPECT_EQ(FileConverter::rows(QString::fromUtf8(c.text), u','), c.rows) << c.text;
}

TEST_F(TablesTest, FilesAreUtf8WithoutTheirMarkAndTsvGoesByTheExtensionInAnyCase) {
    write("marked.csv", "\xEF\xBB\xBFname,city\nAda,Z\xC3\xBCrich\n");
    EXPECT_EQ(FileConverter::rows(path("marked.csv")), (Table{{"name", "city"}, {"Ada", "Zürich"}}));

    write("LIST.TSV", "a,b\tc\n");
    EXPECT_EQ(FileConverter::rows(path("LIST.TSV")), (Table{{"a,b", "c"}}));

    write("latin1.csv", "caf\xE9\n");
    EXPECT_THROW(FileConverter::rows(path("latin1.csv")), platform::SystemError);
    EXPECT_THROW(FileConverter::rows(path("missing.csv")), platform::SystemError);
}

TEST_F(TablesTest, LinesQuoteOnlyWhatNeedsItAndTsvNeverQuotes) {
    EXPECT_EQ(FileConverter::csvLine({"a,b", "say \"hi\"", "two\nlines", "\r", "plain", ""}, u','),
              "\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\",\r,plain,");
    EXPECT_EQ(FileConverter::csvLine({"a\tb", "c,\"d\"", "e\nf"}, u'\t'), "a b\tc,\"d\"\te\nf");
}

TEST_F(TablesTest, ObjectsAreKeyedByTheHeader) {
    const auto records = FileConverter::objects({{"a", "b", "c", "a"}, {"1", "2"}, {"1", "2", "3", "4", "5"}, {}});
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0], json({{"a", "1"}, {"b", "2"}, {"c", ""}}));
    // The repeated "a" keeps the first column's cell; cells past the header are dropped.
    EXPECT_EQ(records[1], json({{"a", "1"}, {"b", "2"}, {"c", "3"}}));
    EXPECT_EQ(records[2], json({{"a", ""}, {"b", ""}, {"c", ""}}));
    EXPECT_TRUE(FileConverter::objects({{"only", "header"}}).empty());
}

TEST_F(TablesTest, ScalarTexts) {
    const std::vector<std::pair<json, QString>> cases{
        {nullptr, ""},          {"text", "text"},  {42, "42"},        {-7, "-7"},
        {1.5, "1.5"},           {100.0, "100"},    {1e20, "1e+20"},
        {1e300, "1e+300"},      {true, "1"},       {false, "0"},
        {json::parse(R"([1,"a/b",{"k":null}])"), R"([1,"a\/b",{"k":null}])"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(FileConverter::scalar(&value), text) << value.dump();
    EXPECT_EQ(FileConverter::scalar(nullptr), "");
}

TEST_F(TablesTest, CsvTsvAndJsonRoundTrip) {
    // TSV quotes nothing, so its cells can't hold quotes or line breaks; CSV and JSON can.
    const QString csv = write("people.csv", "name,note,n\r\nAda,\"tea, cake\",1\nBob,,\nZoë,tab\there,3,extra\n");
    const QString tsv = FileConverter::table(csv, "tsv").result();
    EXPECT_EQ(tsv, path("people.tsv"));
    Table expected = FileConverter::rows(csv);
    expected[3][1] = "tab here";
    EXPECT_EQ(FileConverter::rows(tsv), expected);
    const QString back = FileConverter::table(tsv, "csv").result();
    EXPECT_EQ(back, path("people 2.csv"));
    EXPECT_EQ(FileConverter::rows(back), expected);
    EXPECT_FALSE(read("people 2.csv").endsWith('\n'));

    const QString quoted = write("quoted.csv", "name,note\nAda,\"says \"\"hi\"\", then\nleaves\"\nBob\n");
    const Table rows = FileConverter::rows(quoted);
    FileConverter::table(quoted, "csv").result();
    EXPECT_EQ(FileConverter::rows(path("quoted 2.csv")), rows);
    FileConverter::table(quoted, "json").result();
    EXPECT_EQ(json::parse(read("quoted.json").toStdString()),
              json::parse(R"([{"name":"Ada","note":"says \"hi\", then\nleaves"},{"name":"Bob","note":""}])"));

    // Written the way the JSON library writes the records: a repeated name keeps its first column.
    const QString twice = write("twice.csv", "b,a,b,\x01\n1,\"\\ \u00e9\",3\n");
    FileConverter::table(twice, "json").result();
    json records = json::array();
    for (json& record : FileConverter::objects(FileConverter::rows(twice))) records.push_back(record);
    EXPECT_EQ(read("twice.json").toStdString(), records.dump(2));
}

// Files are read a megabyte at a time: whatever straddles the seam between two pieces (a doubled
// quote, a closing one, CR LF, a lone CR, a character of several bytes) reads as it does in one.
TEST_F(TablesTest, RowsReadInPiecesAsInOne) {
    constexpr qsizetype piece = 1 << 20;
    for (const QByteArray& seam : {QByteArray("\"a\"\"b\",c\n"), QByteArray("\"a\",b\r\nc"), QByteArray("a\rb,c\r\n"),
                                   QByteArray("\"x\"\"\"\n\"y\""), QByteArray("\xc3\xa9,\xe2\x82\xac\n"),
                                   QByteArray("\"\r\n\"\r\n")}) {
        for (qsizetype before = 1; before <= seam.size(); ++before) {
            SCOPED_TRACE(seam.toStdString() + " split after " + std::to_string(before));
            const QByteArray text = "h1,h2\n" + QByteArray(piece - 6 - before, 'x') + "," + seam + "\nlast";
            const QString csv = write("seam.csv", text);
            FileConverter::RowReader reader(csv);
            Table read;
            for (QStringList row; reader.next(row);) read.push_back(row);
            EXPECT_EQ(read, FileConverter::rows(QString::fromUtf8(text), u','));
            EXPECT_EQ(read.back(), QStringList{"last"});
        }
    }
    // A broken character far into the file is still found.
    write("late.csv", QByteArray(3 * piece, 'a') + "\n\xff\n");
    EXPECT_THROW(FileConverter::table(path("late.csv"), "json").result(), platform::SystemError);
    EXPECT_EQ(names(), (QStringList{"late.csv", "seam.csv"}));
}

// A header far wider than the rows under it: each record still names every column, written as it
// is made rather than held (rows are never padded in memory; the bench measures how much is held).
TEST_F(TablesTest, WideHeadersOverShortRowsMakeFullRecords) {
    constexpr int columns = 500, rowCount = 500;
    QByteArray text;
    for (int c = 0; c < columns; ++c) text += (c ? ",c" : "c") + QByteArray::number(c);
    for (int r = 0; r < rowCount; ++r) text += "\n" + QByteArray::number(r);
    const QString csv = write("wide.csv", text);

    const json records = json::parse(read(QFileInfo(FileConverter::table(csv, "json").result()).fileName()).toStdString());
    ASSERT_EQ(records.size(), size_t(rowCount));
    for (const int r : {0, rowCount - 1}) {
        EXPECT_EQ(records[r].size(), size_t(columns));
        EXPECT_EQ(records[r]["c0"], std::to_string(r));
        EXPECT_EQ(records[r]["c499"], "");
    }
    // Rows keep their own length where the format allows.
    FileConverter::table(csv, "tsv").result();
    EXPECT_TRUE(read("wide.tsv").endsWith("\n498\n499"));
    FileConverter::table(csv, "html").result();
    EXPECT_TRUE(read("wide.html").endsWith("<tr><td>499</td></tr>\n</table>\n"));
}

TEST_F(TablesTest, HtmlPageIsEscapedWithTheHeaderInThCells) {
    const QString csv = write("a<b>.csv", "x,y\na < b & c,\"q\"\"\"\n1\n");
    EXPECT_EQ(FileConverter::table(csv, "html").result(), path("a<b>.html"));
    EXPECT_EQ(read("a<b>.html"),
              "<!doctype html><meta charset=\"utf-8\"><title>a&lt;b&gt;.csv</title><style>table{border-collapse:"
              "collapse;font:13px system-ui}td,th{border:1px solid #ccc;padding:4px 8px}</style><table>\n"
              "<tr><th>x</th><th>y</th></tr>\n<tr><td>a &lt; b &amp; c</td><td>q\"</td></tr>\n<tr><td>1</td></tr>\n"
              "</table>\n");
}

TEST_F(TablesTest, EmptyAndHeaderOnlySources) {
    const QString empty = write("empty.csv", "");
    EXPECT_EQ(read(QFileInfo(FileConverter::table(empty, "csv").result()).fileName()), "");
    FileConverter::table(empty, "json").result();
    EXPECT_EQ(read("empty.json"), "[]");
    FileConverter::table(empty, "html").result();
    EXPECT_TRUE(read("empty.html").endsWith("</style><table>\n\n</table>\n"));

    const QString header = write("header.tsv", "a\tb\n");
    FileConverter::table(header, "json").result();
    EXPECT_EQ(read("header.json"), "[]");
}

TEST_F(TablesTest, OutputsLoseTarAndNeverReplaceAFile) {
    const QString csv = write("data.tar.csv", "a\n1\n");
    write("data.json", "mine");
    EXPECT_EQ(FileConverter::table(csv, "json").result(), path("data 2.json"));
    EXPECT_EQ(read("data.json"), "mine");

    // A source that can't be read leaves nothing.
    write("bad.csv", "\xFF");
    EXPECT_THROW(FileConverter::table(path("bad.csv"), "json").result(), platform::SystemError);
    EXPECT_FALSE(QFile::exists(path("bad.json")));
}

// Only regular files are read: a FIFO would hold its reader until someone writes, a folder or a
// device isn't a document. A link to a file is the file.
TEST_F(TablesTest, SourcesThatArentRegularFilesAreRefusedWithoutWaiting) {
    const std::vector<std::pair<const char*, const char*>> routes{
        {"table.csv", "json"}, {"data.json", "yaml"}, {"drawing.svg", "png"}, {"clip.mp4", "gif"}, {"files.zip", "tar"}};
    for (const auto& [name, ext] : routes) {
        SCOPED_TRACE(name);
        const QString fifo = path(name);
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QFuture<QStringList> conversion = FileConverter::convert(fifo, {ext, ext, ext, std::nullopt});
        const QDeadlineTimer deadline(10000);
        while (!conversion.isFinished() && !deadline.hasExpired()) QThread::msleep(10);
        if (!conversion.isFinished()) {
            ADD_FAILURE() << "the conversion waits on the FIFO";
            // A writer that comes and goes lets the reader see the end.
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
        EXPECT_EQ(failureOf([&] { conversion.waitForFinished(); }),
                  QString("Can't convert ") + name + ": it isn't a regular file.");
        QFile::remove(fifo);
    }
    folder("folder.csv");
    EXPECT_EQ(failureOf([&] { FileConverter::sync::convert(path("folder.csv"), {"json", "json", "json", std::nullopt}); }),
              "Can't convert folder.csv: it isn't a regular file.");
    EXPECT_THROW(FileConverter::sync::convert(path("missing.csv"), {"json", "json", "json", std::nullopt}),
                 platform::SystemError);

    write("real.csv", "a\n1\n");
    ASSERT_TRUE(QFile::link(path("real.csv"), path("link.csv")));
    EXPECT_EQ(FileConverter::sync::convert(path("link.csv"), {"json", "json", "json", std::nullopt}),
              QStringList{path("link.json")});
    EXPECT_EQ(names(), (QStringList{"folder.csv", "link.csv", "link.json", "real.csv"}));
}

}  // namespace
}  // namespace pellora::testing
