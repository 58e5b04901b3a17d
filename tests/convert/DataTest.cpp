// The data writers and the data conversions, checked against real parsers reading them back.

#include "ConvertFixture.h"

#include "convert/DataConversions.h"
#include "convert/DataWriters.h"
#include "convert/Dispatcher.h"
#include "convert/FileConverter.h"
#include "convert/NewFiles.h"
#include "convert/PropertyLists.h"

#include "platform/SystemError.h"

#include <QStringEncoder>
#include <QXmlStreamReader>

#include <plist/plist.h>
#include <yaml-cpp/yaml.h>

namespace pellora::testing {
namespace {

using FileConverter::Failure;
using nlohmann::json;

// The YAML as JSON values: quoted scalars are texts, plain ones what YAML's core schema makes of
// them.
json fromYaml(const YAML::Node& node) {
    if (node.IsMap()) {
        json map = json::object();
        for (const auto& entry : node) map[entry.first.as<std::string>()] = fromYaml(entry.second);
        return map;
    }
    if (node.IsSequence()) {
        json list = json::array();
        for (const auto& element : node) list.push_back(fromYaml(element));
        return list;
    }
    if (node.IsNull()) return nullptr;
    const std::string text = node.as<std::string>();
    if (node.Tag() == "!") return text;
    if (text == "null") return nullptr;
    if (text == "true" || text == "false") return text == "true";
    try {
        size_t used = 0;
        const long long whole = std::stoll(text, &used);
        if (used == text.size()) return whole;
        const double d = std::stod(text, &used);
        if (used == text.size()) return d;
    } catch (const std::exception&) {
    }
    return text;
}

// The elements' texts in document order, as a real parser reads them; empty when it fails.
QStringList xmlTexts(const QByteArray& document, QString* error = nullptr) {
    QXmlStreamReader reader(document);
    QStringList texts;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::Characters && !reader.isWhitespace()) texts << reader.text().toString();
    }
    if (reader.hasError()) {
        if (error) *error = reader.errorString();
        return {};
    }
    return texts;
}

class DataTest : public ConvertTest {
protected:
    QByteArray read(const QString& name) const { return FileConverter::readFile(path(name)); }
    json readJson(const QString& name) const { return json::parse(read(name).toStdString()); }
    // Writes the tree (which it frees) as a binary property list, as libplist writes one.
    void writeBinary(const QString& name, plist_t root) const {
        char* bytes = nullptr;
        uint32_t length = 0;
        plist_to_bin(root, &bytes, &length);
        write(name, QByteArray(bytes, length));
        plist_to_bin_free(bytes);
        plist_free(root);
    }

    QString failureOf(const QString& source, const QString& target) const {
        try {
            FileConverter::data(source, target);
        } catch (const Failure& failure) {
            return failure.errorDescription();
        }
        return {};
    }
};

TEST_F(DataTest, YamlScalarsAreQuotedWhereYamlWouldMisreadThem) {
    for (const char* text : {"10", "1.5", "0x1F", "nan", "INF", "Yes", "NULL", "~", "-x", " a", "a ", "", "a:b",
                             "a,b", "#c", "l1\nl2", "é"})
        EXPECT_EQ(FileConverter::yamlScalar(text).front(), '"') << text;
    for (const char* text : {"hello world", "a/b", "file_1.txt", "on", "1_000", "v1.2"})
        EXPECT_EQ(FileConverter::yamlScalar(text), text);
    EXPECT_EQ(FileConverter::yamlScalar("l1\nl2"), R"("l1\nl2")");
    EXPECT_EQ(FileConverter::yamlScalar("a/b:"), R"("a\/b:")");
    EXPECT_EQ(FileConverter::yamlScalar(true), "true");
    EXPECT_EQ(FileConverter::yamlScalar(1), "1");
    EXPECT_EQ(FileConverter::yamlScalar(nullptr), "null");
}

TEST_F(DataTest, YamlLayout) {
    EXPECT_EQ(FileConverter::yaml(json::parse(R"({"b":1,"a":[1,"x y",true,null]})"), 0),
              "\na:\n  - 1\n  - x y\n  - true\n  - null\nb: 1\n");
    EXPECT_EQ(FileConverter::yaml(json::parse(R"([{"a":1,"b":{"c":2}},{"d":[]},[3,4]])"), 0),
              "\n- a: 1\n  b:\n    c: 2\n- d: []\n- - 3\n  - 4\n");
    EXPECT_EQ(FileConverter::yaml(json::object(), 0), " {}\n");
    EXPECT_EQ(FileConverter::yaml(json::parse(R"({"10":{},"9":"x"})"), 0), "\n\"10\": {}\n\"9\": x\n");
}

TEST_F(DataTest, YamlReadsBackAsTheSameValues) {
    const json values = json::parse(R"({
        "plain": "hello world", "number text": "42", "float text": "1.5", "yes": "yes", "dash": "-1",
        "Key: with colon": "a # not a comment", "multi": "line one\nline two\n", "tab": "a\tb",
        "unicode": "Grüße, 東京 😀", "empty": "", "quote": "say \"hi\" \\ back/slash",
        "numbers": [0, -3, 2.5, 1e300], "flags": [true, false, null],
        "nested": [[1, [2, []]], {"deep": {"er": {}}}, [{"a": 1, "b": [{"c": "d"}]}]]
    })");
    write("values.json", QByteArray::fromStdString(values.dump()));
    EXPECT_EQ(FileConverter::data(path("values.json"), "yaml"), path("values.yaml"));
    const QByteArray text = read("values.yaml");
    EXPECT_TRUE(text.endsWith("\n") && !text.endsWith("\n\n"));
    EXPECT_EQ(fromYaml(YAML::Load(text.toStdString())), values) << text.constData();
}

TEST_F(DataTest, XmlElementsNamesAndTexts) {
    EXPECT_EQ(FileConverter::xml(json::parse(R"({"a b":1,"1x":true,"":null,"é":"<&>\"","tags":["x","y"],"m":{}})"),
                                 "root", 0),
              "<root>\n  <_></_>\n  <_1x>1</_1x>\n  <a_b>1</a_b>\n  <m>\n  </m>\n  <tags>x</tags>\n  <tags>y</tags>\n"
              "  <_>&lt;&amp;>\"</_>\n</root>\n");
    EXPECT_EQ(FileConverter::xml(5, "root", 0), "<root>5</root>\n");
    EXPECT_EQ(FileConverter::xml(json::array({1, 2}), "root", 1), "  <item>1</item>\n  <item>2</item>\n");
}

TEST_F(DataTest, XmlDocumentsAreAlwaysWellFormed) {
    const json tricky = json::parse(R"(["a ]]> b", "bell\u0007 and \uFFFE", "cr\r\nlf", "<&>", {"k": [1, "two"]}])");
    write("list.json", QByteArray::fromStdString(tricky.dump()));
    FileConverter::data(path("list.json"), "xml");
    QString error;
    const QByteArray document = read("list.xml");
    EXPECT_TRUE(document.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n  <item>"));
    EXPECT_EQ(xmlTexts(document, &error), (QStringList{"a ]]> b", "bell and ", "cr\r\nlf", "<&>", "1", "two"}))
        << error.toStdString() << document.constData();

    write("empty.json", "[]");
    FileConverter::data(path("empty.json"), "xml");
    EXPECT_EQ(read("empty.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n</root>\n");
}

TEST_F(DataTest, StripNulls) {
    EXPECT_EQ(FileConverter::stripNulls(json::parse(R"({"a":null,"b":[1,null,{"c":null}]})")),
              json::parse(R"({"b":[1,{}]})"));
    EXPECT_TRUE(FileConverter::stripNulls(nullptr).is_null());
}

TEST_F(DataTest, JsonToCsvJsonLinesAndPropertyList) {
    write("rows.json", R"([{"b":1,"a":"x"},{"c":null,"a":"y, z","d":true,"e":{"u":"a/b"}}])");
    FileConverter::data(path("rows.json"), "csv");
    EXPECT_EQ(read("rows.csv"), "a,b,c,d,e\nx,1,,,\n\"y, z\",,,1,\"{\"\"u\"\":\"\"a\\/b\"\"}\"");

    FileConverter::data(path("rows.json"), "jsonl");
    EXPECT_EQ(read("rows.jsonl"), R"({"a":"x","b":1})" "\n" R"({"a":"y, z","c":null,"d":true,"e":{"u":"a\/b"}})");

    FileConverter::data(path("rows.json"), "plist");
    EXPECT_EQ(FileConverter::propertyList::toJson(read("rows.plist"), "rows.plist"),
              json::parse(R"([{"a":"x","b":1},{"a":"y, z","d":true,"e":{"u":"a/b"}}])"));

    write("one.json", R"({"a":1})");
    EXPECT_EQ(failureOf(path("one.json"), "csv"), "CSV needs a list of objects");
    EXPECT_FALSE(QFile::exists(path("one.csv")));
    FileConverter::data(path("one.json"), "jsonl");
    EXPECT_EQ(read("one.jsonl"), R"({"a":1})");
    EXPECT_EQ(failureOf(path("one.json"), "toml"), "Can't write TOML");

    write("mixed.json", R"([{"a":1},2])");
    EXPECT_EQ(failureOf(path("mixed.json"), "csv"), "CSV needs a list of objects");
}

TEST_F(DataTest, JsonLines) {
    write("log.ndjson", "{\"p\":\"/a/b\",\"n\":2}\r\n\n\n\"bare\"\x0b" "3\xe2\x80\xa8[1]\n");
    EXPECT_EQ(FileConverter::data(path("log.ndjson"), "json"), path("log.json"));
    EXPECT_EQ(read("log.json"), "[\n  {\n    \"n\": 2,\n    \"p\": \"/a/b\"\n  },\n  \"bare\",\n  3,\n  [\n    1\n  ]\n]");

    write("spaces.jsonl", "{\"a\":1}\n   \n");
    EXPECT_THROW(FileConverter::data(path("spaces.jsonl"), "json"), platform::SystemError);
    EXPECT_FALSE(QFile::exists(path("spaces.json")));

    write("none.jsonl", "\n\n");
    FileConverter::data(path("none.jsonl"), "csv");
    EXPECT_EQ(read("none.csv"), "");
}

TEST_F(DataTest, PropertyListsReadInEveryFormAndWriteXml) {
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "name", plist_new_string("Ada"));
    plist_dict_set_item(root, "when", plist_new_date(0, 0));
    plist_dict_set_item(root, "blob", plist_new_data("hi", 2));
    plist_dict_set_item(root, "count", plist_new_uint(uint64_t(-5)));
    writeBinary("settings.plist", root);

    FileConverter::data(path("settings.plist"), "json");
    EXPECT_EQ(readJson("settings.json"),
              json::parse(R"({"blob":"aGk=","count":-5,"name":"Ada","when":"2001-01-01T00:00:00Z"})"));

    // "xml" from a property list is the XML property list, not the element tree.
    EXPECT_EQ(FileConverter::data(path("settings.plist"), "xml"), path("settings.xml"));
    const QByteArray xml = read("settings.xml");
    EXPECT_TRUE(xml.contains("<!DOCTYPE plist")) << xml.constData();
    EXPECT_TRUE(xml.contains("<date>2001-01-01T00:00:00Z</date>"));
    EXPECT_EQ(FileConverter::propertyList::toJson(xml, "settings.xml"), readJson("settings.json"));

    // The old text form: dictionaries, arrays, data, bare and quoted text with escapes, comments;
    // and a strings file, its pairs without the braces.
    write("old.plist", "// settings\n{ name = \"Ada \\\"L\\\"\\n\\U00e9\"; tags = (one, \"two words\", );\n"
                       "  blob = <68 69>; /* kept */ nested = { k = v; }; path = /usr/lib; }\n");
    FileConverter::data(path("old.plist"), "json");
    EXPECT_EQ(readJson("old.json"), json::parse(R"({"blob":"aGk=","name":"Ada \"L\"\né","nested":{"k":"v"},)"
                                                R"("path":"/usr/lib","tags":["one","two words"]})"));
    EXPECT_EQ(FileConverter::data(path("old.plist"), "xml"), path("old.xml"));
    EXPECT_EQ(FileConverter::propertyList::toJson(read("old.xml"), "old.xml"), readJson("old.json"));
    write("strings.plist", "\"greeting\" = \"Hello\";\nfarewell = Bye;\n");
    FileConverter::data(path("strings.plist"), "json");
    EXPECT_EQ(readJson("strings.json"), json::parse(R"({"farewell":"Bye","greeting":"Hello"})"));

    for (const QByteArray& broken : {QByteArray("not a plist"), QByteArray("{ a = b; "), QByteArray("( a b )"),
                                     QByteArray("<6g>"), QByteArray("\"open")}) {
        write("broken.plist", broken);
        EXPECT_THROW(FileConverter::data(path("broken.plist"), "json"), platform::SystemError) << broken.constData();
    }
}

// The XML form read by our own reader gives what libplist's reader gives: every kind of value,
// integers in any base and above the signed range, texts with entities and beyond ASCII, empty
// elements, a key given twice (its first place, its last value).
TEST_F(DataTest, XmlPropertyListsReadAsLibplistReadsThem) {
    const QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\"><dict>"
        "<key>b</key><string>first</string><key>a &amp; &#233;</key><array><integer> 0x1F </integer>"
        "<integer>-7</integer><integer>18446744073709551615</integer><real>2.5</real><real>-1e300</real>"
        "<true/><false/><string/><string>&lt;t&gt; \xc3\xa9\xe2\x82\xac</string><data>aGk=\n</data><data/>"
        "<date>2024-02-29T12:34:56Z</date><dict/><array/></array>"
        "<key>b</key><string>again</string><!-- a note --></dict></plist>\n";
    plist_t expected = nullptr;
    plist_from_xml(xml.constData(), uint32_t(xml.size()), &expected);
    ASSERT_TRUE(expected);
    char* text = nullptr;
    uint32_t length = 0;
    plist_to_xml(expected, &text, &length);
    EXPECT_EQ(FileConverter::propertyList::xmlAgain(xml, "x.plist"), QByteArray(text, length));
    plist_to_xml_free(text);
    plist_free(expected);
    for (const QByteArray& broken :
         {QByteArray("<plist><dict><string>no key</string></dict></plist>"), QByteArray("<plist><dict><key>a</key></dict></plist>"),
          QByteArray("<plist><array><integer>1</integer>"), QByteArray("<plist><unknown/></plist>"), QByteArray("<plist></plist>")})
        EXPECT_THROW(FileConverter::propertyList::xmlAgain(broken, "x.plist"), platform::SystemError) << broken.constData();
}

// Every control character XML can't hold (a NUL ends a property list text), in keys and values,
// with CR alone and before LF: written from JSON and again from the binary form, the XML reads back
// with the same values, through our reader and through libplist's.
TEST_F(DataTest, ControlCharactersRoundTripThroughEveryForm) {
    json strings = json::object();
    plist_t root = plist_new_dict();
    for (char c = 1; c < 0x20; ++c) {
        const std::string key = "k" + std::string(1, c) + std::to_string(int(c));
        const std::string value = std::string("a") + c + "b\r\n" + c + c;
        strings[key] = value;
        plist_dict_set_item(root, key.c_str(), plist_new_string(value.c_str()));
    }
    writeBinary("binary.plist", root);
    write("strings.json", QByteArray::fromStdString(strings.dump()));

    FileConverter::data(path("strings.json"), "plist");
    FileConverter::data(path("binary.plist"), "xml");
    FileConverter::data(path("binary.plist"), "json");
    EXPECT_EQ(readJson("binary.json"), strings);
    for (const QString& xml : {"strings.plist", "binary.xml"}) {
        const QByteArray written = read(xml);
        EXPECT_EQ(FileConverter::propertyList::toJson(written, xml), strings) << written.constData();
        plist_t back = nullptr;
        plist_from_xml(written.constData(), uint32_t(written.size()), &back);
        ASSERT_TRUE(back) << xml.toStdString();
        for (const auto& [key, value] : strings.items()) {
            char* text = nullptr;
            if (const plist_t item = plist_dict_get_item(back, key.c_str())) plist_get_string_val(item, &text);
            EXPECT_EQ(text ? std::string(text) : std::string("(none)"), value.get<std::string>()) << xml.toStdString();
            std::free(text);
        }
        plist_free(back);
    }
}

// The tree libplist's own XML reader makes of `xml`, as JSON (texts, dictionaries and arrays are
// all these documents hold); null when it reads none.
json libplistJson(const QByteArray& xml) {
    plist_t root = nullptr;
    plist_from_xml(xml.constData(), uint32_t(xml.size()), &root);
    const std::function<json(plist_t)> walk = [&walk](plist_t node) -> json {
        switch (plist_get_node_type(node)) {
        case PLIST_STRING: {
            uint64_t length = 0;
            const char* text = plist_get_string_ptr(node, &length);
            return std::string(text, length);
        }
        case PLIST_ARRAY: {
            json list = json::array();
            for (uint32_t i = 0; i < plist_array_get_size(node); ++i) list.push_back(walk(plist_array_get_item(node, i)));
            return list;
        }
        case PLIST_DICT: {
            json map = json::object();
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            for (char* key = nullptr;; key = nullptr) {
                plist_t value = nullptr;
                plist_dict_next_item(node, it, &key, &value);
                if (!value) break;
                map[key] = walk(value);
                std::free(key);
            }
            std::free(it);
            return map;
        }
        default: return "(other)";
        }
    };
    const json tree = root ? walk(root) : json();
    plist_free(root);
    return tree;
}

std::string utf8(const char32_t* text) { return QString::fromUcs4(text).toStdString(); }

// Texts an XML property list holds only with help (control characters and U+FFFE, which XML has no
// form for, in a document of any encoding; the private-use characters the reader stands them in
// with, raw or spelled in every way XML allows) and texts no property list written here keeps (a
// NUL, which would cut the text and could double a key; half a surrogate pair): each value comes
// out as it went in, in JSON and in the XML form read back by our reader and by libplist's, or the
// conversion is refused with a sentence and writes nothing.
TEST_F(DataTest, PropertyListTextsComeOutAsTheyWentInOrNotAtAll) {
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>a</key><string>";
    const QByteArray tail = "</string></dict></plist>\n";
    const auto utf16 = [](const QString& text) -> QByteArray {
        return QStringEncoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom).encode(text);
    };
    QByteArray binaryNul = QByteArray("bplist00\xD1\x01\x02\x51" "a\x53x\0y\x08\x0B\x0D", 20);
    binaryNul += QByteArray(6, '\0') + "\x01\x01" + QByteArray(7, '\0') + "\x03" + QByteArray(15, '\0') + "\x11";
    // Whatever the conversion throws, in its own words.
    const auto refusal = [this](const char* source, const QString& target) {
        try {
            FileConverter::data(path(source), target);
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    };
    const struct Case {
        const char* name;
        QByteArray bytes;
        json value;            // what every form reads
        QString refusal = {};  // else the sentence that refuses it
    } cases[] = {
        {"latin.plist", QByteArray(head).replace("UTF-8", "ISO-8859-1") + "x\x01y \xE9" + tail, {{"a", "x\x01y \u00e9"}}},
        {"windows.plist", QByteArray(head).replace("UTF-8", "windows-1252") + "\x80\x01" + tail, {{"a", "\u20ac\x01"}}},
        {"wide.plist", utf16(QString::fromUtf8(head + "x\x01y" + tail).replace("UTF-8", "UTF-16")), {{"a", "x\x01y"}}},
        {"strings.plist", utf16(QStringLiteral("\"a\" = \"x\x01y\";")), {{"a", "x\x01y"}}},
        {"references.plist",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [<!ENTITY s \"&#x10FF03;\"><!ENTITY t \"&#38;#x10FF04;\">]>\n"
         "<plist><dict><key>a&#x00000000010FF01;</key><string>\x01&#x00000000010FF01;&#1113858;&s;&t;</string></dict></plist>",
         {{utf8(U"a\U0010FF01"), utf8(U"\x01\U0010FF01\U0010FF02\U0010FF03\U0010FF04")}}},
        {"raw.plist", head + "\x01\xF4\x8F\xBC\x81" + tail, {{"a", utf8(U"\x01\U0010FF01")}}},
        {"standins.json", R"({"a":"\u0001\udbff\udf01\ufffe\uffff"})", {{"a", utf8(U"\x01\U0010FF01\uFFFE\uFFFF")}}},
        {"nul.json", R"({"a":"x\u0000y","x\u0000y":"other","x":"kept?"})", {}, "A property list text can't hold a NUL character"},
        {"zero.plist", head + QByteArray("x\0y", 3) + tail, {}, "zero.plist has a NUL character in a text, which the conversion can't keep."},
        {"text.plist", R"({ a = "x\000y"; "x\000y" = other; x = "kept?"; })", {}, "text.plist has a NUL character in a text, which the conversion can't keep."},
        {"halves.plist", R"({ "\UD800" = a; "\UDBFF" = b; })", {}, "halves.plist isn't a property list."},
        {"binary.plist", binaryNul, {}, "binary.plist has a NUL character in a text, which the conversion can't keep."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.name, c.bytes);
        const QString stem = QString(c.name).section('.', 0, 0);
        const bool fromJson = QString(c.name).endsWith(".json");
        for (const QString& target : fromJson ? QStringList{"plist"} : QStringList{"json", "xml"}) {
            SCOPED_TRACE(target.toStdString());
            const QString out = stem + "." + target;
            if (!c.refusal.isEmpty()) {
                EXPECT_EQ(refusal(c.name, target), c.refusal);
                EXPECT_FALSE(QFile::exists(path(out)));
                continue;
            }
            const QString refused = refusal(c.name, target);
            EXPECT_EQ(refused, QString());
            if (!refused.isEmpty()) continue;
            if (target == "json") {
                EXPECT_EQ(readJson(out), c.value);
                continue;
            }
            const QByteArray written = read(out);
            EXPECT_EQ(FileConverter::propertyList::toJson(written, out), c.value) << written.constData();
            EXPECT_EQ(libplistJson(written), c.value) << written.constData();
        }
    }
}

// Keys chosen to fall into one bucket of a small string hash table (djb2's low 12 bits) make a
// reader that looks each new key up among those before it compare every pair: a dictionary of
// 100,000 of them would take a quarter of an hour each way. Written from JSON and read in the XML
// and text forms, they take one pass, each key once and in its place.
TEST_F(DataTest, ADictionaryOfCollidingKeysConvertsInOnePass) {
    constexpr int count = 100000;
    const auto djb2 = [](const std::string& key) {
        uint32_t hash = 5381;
        for (const unsigned char c : key) hash = hash * 33 + c;
        return hash;
    };
    json object = json::object(), texts = json::object();
    QByteArray text = "{\n";
    for (int i = 0; i < count; ++i) {
        // Three characters after the number bring its hash to 0 in the low 12 bits.
        const std::string stem = "k" + std::to_string(i);
        const uint32_t h = djb2(stem) * 33 * 33 * 33;
        std::string key;
        for (unsigned c1 = '0'; c1 <= 'z' && key.empty(); ++c1)
            for (unsigned c2 = '0'; c2 <= 'z' && key.empty(); ++c2) {
                const uint32_t c3 = (0u - h - c1 * 33 * 33 - c2 * 33) & 0xFFF;
                if (std::isalnum(int(c1)) && std::isalnum(int(c2)) && c3 < 128 && std::isalnum(int(c3)))
                    key = stem + char(c1) + char(c2) + char(c3);
            }
        ASSERT_EQ(djb2(key) & 0xFFF, 0u) << i;
        object[key] = i;
        texts[key] = std::to_string(i);
        text += QByteArray::fromStdString(key) + " = " + QByteArray::number(i) + ";\n";
    }
    ASSERT_EQ(object.size(), size_t(count));

    const QByteArray xml = FileConverter::propertyList::fromJson(object);
    EXPECT_EQ(FileConverter::propertyList::toJson(xml, "keys.plist"), object);
    EXPECT_EQ(FileConverter::propertyList::toJson(text + "}\n", "keys.plist"), texts);
}

TEST_F(DataTest, NullCantBeAPropertyListAndNothingIsWritten) {
    write("null.json", "null");
    EXPECT_EQ(failureOf(path("null.json"), "plist"), "A property list can't hold null");
    EXPECT_EQ(names(), QStringList{"null.json"});
}

// `core` nested `depth` deep in maps and lists in turn, each spelled as the format spells it.
QByteArray nested(int depth, const QByteArray& core, const char* map, const char* mapEnd, const char* list,
                  const char* listEnd) {
    QByteArray open, close;
    for (int i = 0; i < depth; ++i) {
        open += i % 2 ? list : map;
        close.prepend(i % 2 ? listEnd : mapEnd);
    }
    return open + core + close;
}

QByteArray deepJson(int depth) { return nested(depth, "1", "{\"k\":", "}", "[", "]"); }

QByteArray deepXmlPlist(int depth) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" +
           nested(depth, "<integer>1</integer>", "<dict><key>k</key>", "</dict>", "<array>", "</array>") +
           "</plist>\n";
}

QByteArray deepTextPlist(int depth) { return nested(depth, "one", "{k=", ";}", "(", ")"); }

// A binary property list of arrays each holding the next, `depth` deep, around one integer: written
// by hand, since the library's own writer would have to descend it.
QByteArray deepBinaryPlist(int depth) {
    QByteArray body = "bplist00";
    std::vector<quint32> offsets;
    const auto be = [](quint64 v, int size) {
        QByteArray out;
        for (int i = size - 1; i >= 0; --i) out += char((v >> (8 * i)) & 0xFF);
        return out;
    };
    for (int i = 0; i < depth; ++i) {
        offsets.push_back(quint32(body.size()));
        body += char(0xA1) + be(quint64(i + 1), 4);
    }
    offsets.push_back(quint32(body.size()));
    body += QByteArray("\x10\x01", 2);
    const quint64 table = quint64(body.size());
    for (quint32 at : offsets) body += be(at, 4);
    body += QByteArray(6, '\0') + char(4) + char(4) + be(offsets.size(), 8) + be(0, 8) + be(table, 8);
    return body;
}

TEST_F(DataTest, DeepDataConvertsUpToTheLimitAndIsRefusedPastItWithNothingWritten) {
    struct Case {
        const char* source;
        const char* target;
        std::function<QByteArray(int)> text;
        int limit;  // the deepest source that converts
    };
    const auto lines = [](int depth) { return deepJson(depth) + "\n" + deepJson(2) + "\n"; };
    const std::vector<Case> cases{
        {"deep.json", "yaml", deepJson, FileConverter::kMaxNesting},
        {"deep.json", "xml", deepJson, FileConverter::kMaxNesting},
        {"deep.json", "jsonl", deepJson, FileConverter::kMaxNesting},
        {"deep.json", "plist", deepJson, FileConverter::kMaxNesting},
        {"deep.json", "json", deepJson, FileConverter::kMaxNesting},
        {"rows.json", "csv", [](int depth) { return "[" + deepJson(depth - 1) + "]"; }, FileConverter::kMaxNesting},
        {"deep.jsonl", "json", lines, FileConverter::kMaxNesting - 1},  // the lines become one list
        {"deep.plist", "json", deepXmlPlist, FileConverter::kMaxNesting},
        {"deep.plist", "xml", deepXmlPlist, FileConverter::kMaxNesting},
        {"binary.plist", "json", deepBinaryPlist, FileConverter::kMaxNesting},
        {"text.plist", "json", deepTextPlist, FileConverter::kMaxNesting},
        {"binary.plist", "xml", deepBinaryPlist, FileConverter::kMaxNesting},
    };
    for (const Case& c : cases) {
        for (const int depth : {c.limit, c.limit + 1, 100000}) {
            SCOPED_TRACE(std::string(c.source) + " -> " + c.target + " at " + std::to_string(depth));
            QTemporaryDir dir;
            const QString source = dir.path() + "/" + c.source;
            QFile file(source);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.text(depth));
            file.close();
            const FileConverter::Format to{c.target, c.target, c.target, std::nullopt};
            if (depth == c.limit) {
                // On a conversion thread, whose stack is the one that must hold out.
                const QStringList made = FileConverter::convert(source, to).result();
                ASSERT_EQ(made.size(), 1);
                EXPECT_GT(QFileInfo(made.front()).size(), depth);
                continue;
            }
            EXPECT_EQ(testing::failureOf([&] { FileConverter::sync::convert(source, to); }),
                      QString(c.source) + " is nested too deeply to convert.");
            EXPECT_EQ(names(dir.path()), QStringList{c.source});
        }
    }
}

TEST_F(DataTest, NestingIsCountedInContainers) {
    EXPECT_EQ(FileConverter::nesting(1), 0);
    EXPECT_EQ(FileConverter::nesting(json::array()), 1);
    EXPECT_EQ(FileConverter::nesting(json::parse(R"([1, {"a": [[]]}, {}])")), 4);
    EXPECT_EQ(FileConverter::nesting(json::parse(deepJson(100000).toStdString())), 100000);
    EXPECT_EQ(FileConverter::propertyList::nesting(deepXmlPlist(7)), 7);
    EXPECT_EQ(FileConverter::propertyList::nesting("<plist><dict><key>a</key><array/><dictionary/></dict></plist>"), 2);
    EXPECT_EQ(FileConverter::propertyList::nesting(deepBinaryPlist(9)), 9);
    // One array holding itself.
    const QByteArray cycle = QByteArray("bplist00\xA1\0\0\0\0\x08", 14) + QByteArray(6, '\0') + "\x01\x04" +
                             QByteArray(7, '\0') + "\x01" + QByteArray(15, '\0') + "\x0D";
    EXPECT_EQ(FileConverter::propertyList::nesting(cycle), std::numeric_limits<int>::max());
}

TEST_F(DataTest, OutputsLoseTarAndNeverReplaceAFile) {
    write("backup.tar.json", R"([{"ok":true}])");
    EXPECT_EQ(FileConverter::data(path("backup.tar.json"), "csv"), path("backup.csv"));
    EXPECT_EQ(read("backup.csv"), "ok\n1");
    EXPECT_EQ(FileConverter::data(path("backup.tar.json"), "csv"), path("backup 2.csv"));
}

}  // namespace
}  // namespace pellora::testing
