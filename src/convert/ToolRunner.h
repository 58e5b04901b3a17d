#pragma once

// Running an outside tool: by absolute path, its arguments one by one with no shell between, in a
// session of its own with no controlling terminal, the null device on standard input and output,
// standard error read while it runs.

#include "convert/FileConverter.h"

#include <QByteArray>
#include <QStringList>

#include <chrono>
#include <optional>

namespace pellora::FileConverter {

// Where a tool writes its complaints: standard error, or (like zip) standard output too.
enum class Messages { standardError, bothOutputs };

// How long a tool may work on a file before it is ended, with everything it started (its whole
// process group), and the run throws "<tool> took too long with <name of source> and was stopped."
struct TimeLimit {
    std::chrono::milliseconds after;
    QString tool;    // as shown
    QString source;  // the file it works on
};

// The limit for a document tool (Pandoc, LibreOffice, calibre, Ghostscript) working on `source`:
// a few minutes, more for a larger file, never an hour. Media encodes have none.
TimeLimit documentLimit(Engine tool, const QString& source);
// Tests put a short limit in place of every document limit, and restore it with nullopt.
void setDocumentLimit(std::optional<std::chrono::milliseconds> after);

// Runs the tool to its end. Exit status 0 is success. Any other status (or a signal) throws a
// Failure with the last 300 characters of its messages, trimmed, or "<tool name> failed" when
// that is empty (or not UTF-8). A tool that can't be started (missing, not executable, a working
// folder that doesn't exist) throws platform::SystemError. No time limit unless one is given.
// `workingFolder` empty: the application's own. Standard output goes to the null device unless
// it carries messages.
QFuture<void> run(const QString& tool, const QStringList& arguments, const QString& workingFolder = {},
                  Messages messages = Messages::standardError);

// How long a tool that answers on standard output is given, and how much of an answer is taken:
// past either it is ended, with everything it started, and gives no answer.
struct AnswerLimit {
    std::chrono::milliseconds within{std::chrono::seconds(30)};
    qsizetype bytes = 1024 * 1024;
};

namespace sync {
// `environment`: "NAME=value" settings added to this process's own for the tool.
void run(const QString& tool, const QStringList& arguments, const QString& workingFolder = {},
         Messages messages = Messages::standardError, const QStringList& environment = {},
         const std::optional<TimeLimit>& limit = {});
// What the tool writes on standard output when it ends with status 0 (standard error goes to the
// null device); nullopt when it can't be started, ends otherwise or goes past the limit.
std::optional<QByteArray> output(const QString& tool, const QStringList& arguments, const AnswerLimit& limit = {});
}  // namespace sync

// A tool can end with status 0 and write nothing. Throws "<tool> made no file for <name of
// source>." when nothing is at `made`, or only an empty file and `emptyIsNothing`.
void requireMade(const QString& made, const QString& tool, const QString& source, bool emptyIsNothing = true);

// Whether the installed FFmpeg has the encoder. Asks FFmpeg for its listing once, on the calling
// thread, and keeps it for the life of the process; without FFmpeg the answer is false and the
// next call looks again.
bool encoderAvailable(const QString& name);
// Forgets the kept listing, so that the next call asks FFmpeg again (tests).
void forgetEncoders();

// Ghostscript's output argument for a path. Ghostscript reads "%" in an output name as a page
// template, so every "%" is doubled to stand for itself.
QString ghostscriptOutputFile(const QString& path);

}  // namespace pellora::FileConverter
