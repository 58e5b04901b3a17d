#include "convert/DataConversions.h"

#include "convert/DataWriters.h"
#include "convert/FileConverter.h"
#include "convert/NewFiles.h"
#include "convert/OutputNames.h"
#include "convert/PropertyLists.h"
#include "convert/Tables.h"

#include "platform/SystemError.h"

#include <QRegularExpression>

#include <algorithm>
#include <set>

namespace pellora::FileConverter {

namespace {

using nlohmann::json;

json parseJson(const std::string& text, const QString& name) {
    try {
        return json::parse(text);
    } catch (const json::parse_error& e) {
        throw platform::SystemError(name + " isn't valid JSON: " + QString::fromUtf8(e.what()));
    }
}

// One value per line that holds anything; every kind of line break ends a line.
json parseLines(const QByteArray& bytes, const QString& name) {
    static const QRegularExpression breaks(QStringLiteral("\r\n|[\n\r\v\f\u0085\u2028\u2029]"));
    json list = json::array();
    for (const QString& line : QString::fromUtf8(bytes).split(breaks, Qt::SkipEmptyParts))
        list.push_back(parseJson(line.toStdString(), name));
    return list;
}

QByteArray csv(const json& value) {
    const bool objects =
        value.is_array() && std::all_of(value.begin(), value.end(), [](const json& e) { return e.is_object(); });
    if (!objects) throw Failure("CSV needs a list of objects");
    std::vector<std::string> columns;
    std::set<std::string> seen;
    for (const json& object : value)
        for (const auto& [key, member] : object.items())
            if (seen.insert(key).second) columns.push_back(key);
    QStringList header;
    for (const std::string& c : columns) header << QString::fromStdString(c);
    QStringList lines{csvLine(header, u',')};
    for (const json& object : value) {
        QStringList cells;
        for (const std::string& c : columns) {
            const auto found = object.find(c);
            cells << scalar(found == object.end() ? nullptr : &*found);
        }
        lines << csvLine(cells, u',');
    }
    return lines.join(u'\n').toUtf8();
}

QByteArray jsonLines(const json& value) {
    std::string out;
    const auto add = [&out](const json& element) {
        if (!out.empty()) out += '\n';
        out += compactJson(element);
    };
    if (value.is_array()) {
        for (const json& element : value) add(element);
    } else {
        add(value);
    }
    return QByteArray::fromStdString(out);
}

QByteArray xmlDocument(const json& value) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // A document has one top element: a list's items go inside one "root".
    if (value.is_array()) {
        out += "<root>\n" + xml(value, "root", 1) + "</root>\n";
    } else {
        out += xml(value, "root", 0);
    }
    return QByteArray::fromStdString(out);
}

QByteArray yamlDocument(const json& value) {
    std::string text = yaml(value, 0);
    const auto isBreak = [](char c) { return c == '\n' || c == '\r'; };
    while (!text.empty() && isBreak(text.back())) text.pop_back();
    size_t start = 0;
    while (start < text.size() && isBreak(text[start])) ++start;
    return QByteArray::fromStdString(text.substr(start) + "\n");
}

}  // namespace

QString data(const QString& source, const QString& target) {
    const QString type = pathExtension(source).toLower();
    const QString name = fileName(source);
    const QByteArray bytes = readFile(source);
    const QString wanted = folderOf(source) + "/" + stem(source) + "." + target;

    // Every reader, writer and serialiser below descends the value level by level: deeper data
    // would take the thread's whole stack.
    const auto tooDeep = [&name] { return Failure(name + " is nested too deeply to convert."); };
    if (type == "plist" && propertyList::nesting(bytes) > kMaxNesting) throw tooDeep();

    if (type == "plist" && (target == "plist" || target == "xml"))
        return writeNewFile(wanted, propertyList::xmlAgain(bytes, name));

    json value;
    if (type == "plist") {
        value = propertyList::toJson(bytes, name);
    } else if (type == "jsonl" || type == "ndjson") {
        value = parseLines(bytes, name);
    } else {
        value = parseJson(bytes.toStdString(), name);
    }
    if (nesting(value) > kMaxNesting) throw tooDeep();

    QByteArray out;
    if (target == "json") {
        out = QByteArray::fromStdString(value.dump(2, ' ', false, json::error_handler_t::replace));
    } else if (target == "jsonl") {
        out = jsonLines(value);
    } else if (target == "csv") {
        out = csv(value);
    } else if (target == "plist") {
        out = propertyList::fromJson(stripNulls(value));
    } else if (target == "yaml") {
        out = yamlDocument(value);
    } else if (target == "xml") {
        out = xmlDocument(value);
    } else {
        throw Failure("Can't write " + target.toUpper());
    }
    return writeNewFile(wanted, out);
}

}  // namespace pellora::FileConverter
