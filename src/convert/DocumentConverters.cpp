#include "convert/DocumentConverters.h"

#include "convert/EbookPages.h"
#include "convert/OutputNames.h"
#include "convert/ToolRunner.h"

#include "platform/SystemError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <unistd.h>

namespace pellora::FileConverter {

namespace {

// A document someone sent may point at pictures anywhere: on the network (fetched while Pandoc
// writes Word or EPUB) or beside it on this computer. Pandoc 2.17's --sandbox can't write docx,
// so the document is first read into Pandoc's own form (which fetches nothing) through this
// filter, which keeps only the pictures the source carries itself or that lie inside its own
// folder (links resolved), and puts a note where each other one was; HTML passed through that
// names a source is left out the same way, and the EPUB cover and style sheets named in the
// metadata are dropped. Only then is the result written.
constexpr const char* kKeepToTheFolder = R"lua(

local function inside(src)
  if src:match("^%a[%w+.-]*:") or src:match("^//") then return false end
  local path = src:gsub("%?.*$", ""):gsub("#.*$", "")
  if path:sub(1, 1) ~= "/" then path = folder .. "/" .. path end
  local ok, real = pcall(pandoc.pipe, "/usr/bin/realpath", {"-e", "--", path}, "")
  if not ok then return false end
  real = real:gsub("\n$", "")
  return real:sub(1, #folder + 1) == folder .. "/"
end

local carried = 0

function Image(image)
  -- Pictures the source carries itself (EPUB, Word) are in the media bag: written out for the
  -- second pass, which reads them from there.
  local mime, contents = pandoc.mediabag.lookup(image.src)
  if contents then
    carried = carried + 1
    local path = media .. "/" .. carried
    local file = io.open(path, "wb")
    file:write(contents)
    file:close()
    image.src = path
    return image
  end
  if inside(image.src) then return nil end
  return pandoc.Emph({pandoc.Str("[Picture left out: " .. image.src .. "]")})
end

local function rawHtmlNamingASource(raw)
  return raw.format:match("html") and raw.text:lower():match("src%s*=")
end

function RawInline(raw)
  if rawHtmlNamingASource(raw) then return pandoc.Emph({pandoc.Str("[HTML left out]")}) end
end

function RawBlock(raw)
  if rawHtmlNamingASource(raw) then return pandoc.Para({pandoc.Emph({pandoc.Str("[HTML left out]")})}) end
end

function Meta(meta)
  for _, key in ipairs({"cover-image", "epub-cover-image", "css", "stylesheet"}) do
    meta[key] = nil
  end
  return meta
end
)lua";

}  // namespace

QString requireTool(Engine tool) {
    if (std::optional<QString> found = engine::path(tool)) return *found;
    throw Failure("Needs " + engine::title(tool) + ". Install it with: " + engine::install(tool));
}

QString libreOfficeInto(const QString& input, const QString& convertTo, const QString& outFolder,
                        const QString& name) {
    const QString tool = requireTool(Engine::libreOffice);
    const TempFolder profile;
    sync::run(tool, {"-env:UserInstallation=" + QUrl::fromLocalFile(profile.path()).toString(QUrl::FullyEncoded),
                     "--headless", "--convert-to", convertTo, "--outdir", outFolder, input});
    const QStringList made =
        QDir(outFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (made.isEmpty()) throw Failure("LibreOffice couldn't convert " + name);
    return outFolder + "/" + made.front();
}

namespace sync {

QString pandoc(const QString& source, const QString& ext, bool temporary) {
    const QString tool = requireTool(Engine::pandoc);
    const QString writer = ext == "md" ? QStringLiteral("gfm") : ext == "txt" ? QStringLiteral("plain") : ext;
    // Pictures are looked for in the source's folder only, and the filter drops the rest.
    const QString folder = QFileInfo(folderOf(source)).canonicalFilePath();
    if (folder.isEmpty()) throw Failure("Couldn't read " + fileName(source));
    const TempFolder scratch;
    const QString filter = scratch.path() + "/keep-to-the-folder.lua";
    {
        // The folder as a Lua long string, its brackets long enough that the path can't end it.
        QString level;
        while ((folder + "]").contains("]" + level + "]") || (scratch.path() + "]").contains("]" + level + "]"))
            level += '=';
        const auto literal = [&level](const QString& text) {
            return "[" + level.toUtf8() + "[" + text.toUtf8() + "]" + level.toUtf8() + "]";
        };
        const QByteArray script = "local folder = " + literal(folder) + "\nlocal media = " +
                                  literal(scratch.path() + "/media") + "\n" + kKeepToTheFolder;
        QFile file(filter);
        if (!file.open(QIODevice::WriteOnly) || file.write(script) != script.size())
            throw platform::SystemError("Couldn't write " + filter + ": " + file.errorString() + ".");
    }
    // Pictures the source carries are written to the scratch folder in the first pass.
    QDir().mkdir(scratch.path() + "/media");
    const QString ast = scratch.path() + "/document.json";
    sync::run(tool, {source, "--resource-path=" + folder, "--lua-filter=" + filter, "-t", "json", "-o", ast});
    const auto runPandoc = [&](const QString& output) {
        sync::run(tool, {ast, "-f", "json", "-s", "--resource-path=" + folder, "-t", writer, "-o", output});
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
    const QString staged = outputs.staging(output);
    runPandoc(staged);
    // An empty document gives an empty text.
    requireMade(staged, engine::title(Engine::pandoc), source, false);
    outputs.place(staged, output);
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
    sync::run(*tool, {source, staged}, {}, Messages::standardError, environment);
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
