#include "convert/DocumentConverters.h"

#include "convert/EbookPages.h"
#include "convert/OutputNames.h"
#include "convert/RichTextFields.h"
#include "convert/ToolRunner.h"

#include "platform/SystemError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QUrl>

#include <algorithm>

#include <unistd.h>

namespace pellora::FileConverter {

namespace {

// A document someone sent may point at pictures anywhere: on the network, or on this computer
// beside it or elsewhere. Pandoc fetches every picture a document names (to put it into Word,
// OpenDocument, RTF or EPUB) right after reading it, before any filter runs; so the document is
// read by this reader of our own, which reads it with Pandoc's reader and keeps it to its folder
// before Pandoc sees it. It keeps the pictures the source carries itself, those given inline and
// those that lie inside its own folder (links resolved, names read as Pandoc reads them: query
// and fragment dropped, %-escapes decoded), and puts a note where each other one was. Raw HTML
// that names anything to load (a source, a poster, data, a style sheet, a url() in a style) is
// left out the same way, and the EPUB cover and style sheets named in the metadata are dropped.
// `folder`, `source`, `format`, `writer` and `stem` are set above it.
constexpr const char* kKeepToTheFolder = R"lua(

local function decoded(text)
  return (text:gsub("%%(%x%x)", function(hex) return string.char(tonumber(hex, 16)) end))
end

-- A picture is often named many times: each name is judged once.
local judged = {}

local function judge(src)
  if src:match("^%a[%w+.-]*:") or src:match("^//") then return false end
  local path = decoded((src:gsub("[?#].*$", "")))
  if path == "" then return false end
  if path:sub(1, 1) ~= "/" then path = folder .. "/" .. path end
  local ok, real = pcall(pandoc.pipe, "/usr/bin/realpath", {"-e", "--", path}, "")
  if not ok then return false end
  real = real:gsub("\n$", "")
  return real:sub(1, #folder + 1) == folder .. "/"
end

local function inside(src)
  if judged[src] == nil then judged[src] = judge(src) end
  return judged[src]
end

-- A link's target (<a href>) is never loaded; everything here may be.
local loading = {"src%s*=", "srcset%s*=", "poster%s*=", "data%s*=", "background%s*=", "xlink:href",
                 "url%s*%(", "@import", "<%s*link", "<%s*style", "<%s*object", "<%s*embed", "<%s*iframe",
                 "<%s*frame", "<%s*base", "<%s*meta", "<%s*image", "<%s*use", "<%s*svg", "<%s*math"}

local function loadsSomething(raw)
  if not (raw.format:match("html") or raw.format:match("epub")) then return false end
  local text = raw.text:lower()
  for _, pattern in ipairs(loading) do
    if text:find(pattern) then return true end
  end
  -- A style can spell url( with escapes.
  return text:find("style", 1, true) ~= nil and text:find("\\", 1, true) ~= nil
end

local keep = {
  Image = function(image)
    local _, carried = pandoc.mediabag.lookup(image.src)
    if carried or image.src:lower():match("^data:") or inside(image.src) then return nil end
    return pandoc.Emph({pandoc.Str("[Picture left out: " .. image.src .. "]")})
  end,
  RawInline = function(raw)
    if loadsSomething(raw) then return pandoc.Emph({pandoc.Str("[HTML left out]")}) end
  end,
  RawBlock = function(raw)
    if loadsSomething(raw) then return pandoc.Para({pandoc.Emph({pandoc.Str("[HTML left out]")})}) end
  end,
  Meta = function(meta)
    for _, key in ipairs({"cover-image", "epub-cover-image", "css", "stylesheet"}) do
      meta[key] = nil
    end
    return meta
  end,
}

function Reader(input, options)
  local text = tostring(input)
  -- Packages are read from the file itself (Pandoc is given nothing to decode as text).
  if format == "docx" or format == "odt" or format == "epub" then
    local file = assert(io.open(source, "rb"))
    text = file:read("a")
    file:close()
  end
  local document = pandoc.read(text, format):walk(keep)
  -- A book needs a title; without one it is the file's name (Pandoc has none to take it from).
  if writer == "epub" and document.meta.title == nil and document.meta.pagetitle == nil then
    document.meta.pagetitle = pandoc.MetaString(stem)
  end
  return document
end
)lua";

// Pandoc's reader for a document of the extension, or nullopt where it has none. Word's
// macro-enabled documents and templates are Word documents inside.
std::optional<QString> pandocReader(const QString& ext) {
    static const QHash<QString, QString> readers{
        {"md", "markdown"},   {"markdown", "markdown"}, {"txt", "markdown"}, {"text", "markdown"},
        {"docx", "docx"},     {"docm", "docx"},         {"dotx", "docx"},    {"dotm", "docx"},
        {"odt", "odt"},       {"rtf", "rtf"},           {"html", "html"},    {"htm", "html"},
        {"epub", "epub"},     {"fb2", "fb2"}};
    const auto found = readers.constFind(ext);
    if (found == readers.constEnd()) return std::nullopt;
    return *found;
}

}  // namespace

bool pandocReads(const QString& ext) { return pandocReader(ext).has_value(); }

bool pandocReadsThroughWord(const QString& ext) { return ext == "doc" || ext == "dot" || ext == "wordml"; }

QString requireTool(Engine tool) {
    if (std::optional<QString> found = engine::path(tool)) return *found;
    throw Failure("Needs " + engine::title(tool) + ". Install it with: " + engine::install(tool));
}

namespace {

// LibreOffice's settings for a conversion: a document may link pictures, other documents or data
// anywhere (on this computer or the network) and carry macros; none of it is loaded or run.
// Linked pictures are blocked as from an untrusted place, links are never updated, macros never run.
constexpr const char* kProfileSettings = R"xcu(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="BlockUntrustedRefererLinks" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="DisableMacrosExecution" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="MacroSecurityLevel" oor:op="fuse"><value>3</value></prop></item>
<item oor:path="/org.openoffice.Office.Writer/Content/Update"><prop oor:name="Link" oor:op="fuse"><value>0</value></prop></item>
<item oor:path="/org.openoffice.Office.Calc/Content/Update"><prop oor:name="Link" oor:op="fuse"><value>1</value></prop></item>
</oor:items>
)xcu";

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw platform::SystemError("Couldn't write " + path + ": " + file.errorString() + ".");
}

// Writes the reader into `scratch` with what it needs to know set above it; its name there.
QString keepToTheFolder(const TempFolder& scratch, const QString& folder, const QString& source,
                        const QString& format, const QString& writer) {
    const QStringList values{folder, source, format, writer, stem(source)};
    // Each as a Lua long string, its brackets long enough that no value can end it.
    QString level;
    const auto ends = [&level](const QString& value) { return (value + "]").contains("]" + level + "]"); };
    while (std::any_of(values.begin(), values.end(), ends)) level += '=';
    const auto literal = [&level](const QString& value) {
        return "[" + level.toUtf8() + "[" + value.toUtf8() + "]" + level.toUtf8() + "]";
    };
    const QByteArray settings = "local folder = " + literal(folder) + "\nlocal source = " + literal(source) +
                                "\nlocal format = " + literal(format) + "\nlocal writer = " + literal(writer) +
                                "\nlocal stem = " + literal(stem(source)) + "\n";
    writeFile(scratch.path() + "/keep-to-the-folder.lua", settings + kKeepToTheFolder);
    // Pandoc lower-cases a reader's name, so it is named from the folder it lies in.
    return QStringLiteral("keep-to-the-folder.lua");
}

}  // namespace

QString libreOfficeInto(const QString& input, const QString& convertTo, const QString& outFolder,
                        const QString& name) {
    const QString tool = requireTool(Engine::libreOffice);
    const TempFolder profile;
    QDir().mkpath(profile.path() + "/user");
    writeFile(profile.path() + "/user/registrymodifications.xcu", kProfileSettings);
    TimeLimit limit = documentLimit(Engine::libreOffice, input);
    limit.source = name;
    // RTF is given without the fields that load files by name, under its own name (which names
    // what LibreOffice writes).
    QString given = input;
    QFile file(input);
    if (file.open(QIODevice::ReadOnly) && isRichText(file.peek(8))) {
        QDir().mkpath(profile.path() + "/in");
        given = profile.path() + "/in/" + fileName(input);
        writeFile(given, withoutLoadingFields(file.readAll()));
    }
    file.close();
    sync::run(tool,
              {"-env:UserInstallation=" + QUrl::fromLocalFile(profile.path()).toString(QUrl::FullyEncoded),
               "--headless", "--convert-to", convertTo, "--outdir", outFolder, given},
              {}, Messages::standardError, {}, limit);
    const QStringList made =
        QDir(outFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (made.isEmpty()) throw Failure("LibreOffice couldn't convert " + name);
    return outFolder + "/" + made.front();
}

namespace sync {

QString pandoc(const QString& source, const QString& ext, bool temporary) {
    const QString tool = requireTool(Engine::pandoc);
    const QString writer = ext == "md" ? QStringLiteral("gfm") : ext == "txt" ? QStringLiteral("plain") : ext;
    const QString folder = QFileInfo(folderOf(source)).canonicalFilePath();
    if (folder.isEmpty()) throw Failure("Couldn't read " + fileName(source));
    const TempFolder scratch;
    // Pandoc is told what it reads: from an extension that isn't its own name for the format it
    // would guess Markdown and write a Word file's bytes as text. What it can't read and
    // LibreOffice can (old Word files) becomes a Word document first.
    QString input = source;
    const QString sourceExt = pathExtension(source).toLower();
    std::optional<QString> reader = pandocReader(sourceExt);
    if (!reader && pandocReadsThroughWord(sourceExt)) {
        const QString word = scratch.path() + "/word";
        QDir().mkdir(word);
        input = libreOfficeInto(source, "docx", word, fileName(source));
        reader = "docx";
    }
    if (!reader) throw Failure("Pandoc can't read " + fileName(source));
    // One run. Writers that put pictures into what they write (Word, OpenDocument, RTF, EPUB)
    // fetch every picture named right after reading: our reader reads the document with Pandoc's
    // and keeps it to its folder first (a package it reads from the file itself). HTML, Markdown
    // and text name pictures and fetch none, so Pandoc reads and writes those alone.
    const bool embeds = writer != "html" && writer != "gfm" && writer != "plain";
    const bool package = *reader == "docx" || *reader == "odt" || *reader == "epub";
    // Pictures are looked for in the document's folder only.
    const QStringList reading =
        embeds ? QStringList{"-f", keepToTheFolder(scratch, folder, input, *reader, writer),
                             package ? QStringLiteral("/dev/null") : input, "--resource-path=" + folder}
               : QStringList{"-f", *reader, input};
    const auto runPandoc = [&](const QString& output) {
        sync::run(tool, reading + QStringList{"-s", "-t", writer, "-o", output}, scratch.path(),
                  Messages::standardError, {}, documentLimit(Engine::pandoc, source));
    };
    if (temporary) {
        const QString output = tempFile(source, ext);
        try {
            runPandoc(output);
            requireMade(output, engine::title(Engine::pandoc), source, false);
        } catch (...) {
            // What a failed run wrote half of is no one's to remove later.
            QFile::remove(output);
            throw;
        }
        return output;
    }
    Outputs outputs;
    const QString output = outputs.reserveFile(folderOf(source) + "/" + stem(source) + "." + ext);
    // Written under a plain name in the scratch folder and then put in place: over a staging name
    // (which begins with a dot) Pandoc takes a tenth of a second longer.
    const QString written = scratch.path() + "/out." + ext;
    runPandoc(written);
    // An empty document gives an empty text.
    requireMade(written, engine::title(Engine::pandoc), source, false);
    outputs.place(written, output);
    outputs.keep();
    return output;
}

QString ebook(const QString& source, const QString& ext) {
    const std::optional<QString> tool = engine::path(Engine::calibre);
    if (!tool) return sync::pandoc(source, ext, false);
    if (ext == "html") return ebookAsHtml(*tool, source);
    Outputs outputs;
    const QString output =
        outputs.reserveFile(folderOf(source) + "/" + stem(source) + "." + (ext == "kepub" ? "kepub.epub" : ext));
    const QString staged = outputs.staging(output);
    // calibre prints PDFs with Chromium, which refuses to start as root unless told to do
    // without its sandbox (no sandbox can hold root anyway).
    QStringList environment;
    if (ext == "pdf" && ::geteuid() == 0) environment << "QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox";
    sync::run(*tool, {source, staged}, {}, Messages::standardError, environment,
              documentLimit(Engine::calibre, source));
    requireMade(staged, engine::title(Engine::calibre), source);
    outputs.place(staged, output);
    outputs.keep();
    return output;
}

QString office(const QString& source, const QString& ext) {
    requireTool(Engine::libreOffice);
    const TempFolder out;
    const QString made = libreOfficeInto(source, ext, out.path(), fileName(source));
    Outputs outputs;
    const QString output = outputs.reserveFile(folderOf(source) + "/" + stem(source) + "." + pathExtension(made));
    outputs.place(made, output);
    outputs.keep();
    return output;
}

}  // namespace sync

QFuture<QString> pandoc(const QString& source, const QString& ext, bool temporary) {
    return background([=] { return sync::pandoc(source, ext, temporary); });
}

QFuture<QString> ebook(const QString& source, const QString& ext) {
    return background([=] { return sync::ebook(source, ext); });
}

QFuture<QString> office(const QString& source, const QString& ext) {
    return background([=] { return sync::office(source, ext); });
}

}  // namespace pellora::FileConverter
