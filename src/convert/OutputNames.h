#pragma once

// Where conversions write: the names of their outputs beside the sources, the reservation that
// keeps two jobs (or a job and anything already there) from ever sharing a name, and the scratch
// space of the temporary folder.

#include <QString>
#include <QStringList>

#include <memory>

namespace pellora::FileConverter {

// The last path component ("Photos" for "/a/Photos/").
QString fileName(const QString& path);
// The text after the last dot of the last path component; empty when there is none. A leading dot
// names a hidden file, not an extension.
QString pathExtension(const QString& path);
// The name without its last extension and the dot.
QString deletingPathExtension(const QString& name);
// The folder that holds the path.
QString folderOf(const QString& path);

// The output stem: the file name without its last extension, and without a further ".tar" (in any
// letter case), so photos.tar.gz, photos.TAR.xz and photos.tgz all give "photos".
QString stem(const QString& path);

// The path itself when nothing exists there; otherwise the first of "<name> 2.<ext>",
// "<name> 3.<ext>" … in the same folder at which nothing exists ("<name> 2" without an
// extension). It creates nothing, so the answer may be stale the moment it is given: outputs are
// taken with Outputs::reserveFile or reserveFolder instead.
QString unique(const QString& path);

// The temporary folder conversions use: $TMPDIR, else /tmp. Not the private runtime folder, which
// is a small memory-backed file system, too small for a re-packed archive.
QString temporaryFolder();

// A path in the temporary folder named by a new UUID, "-", the file's name without its last
// extension (cut short where the whole would pass the 255-byte limit of a name), "." and `ext`.
// Creates nothing.
QString tempFile(const QString& path, const QString& ext);

// A folder of its own in the temporary folder (mode 0700, named by a new UUID) for one operation,
// removed with everything in it when the object goes, whatever the outcome.
class TempFolder {
public:
    TempFolder();  // throws platform::SystemError when it can't be made
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const QString& path() const { return m_path; }

private:
    QString m_path;
};

// Whether ImageMagick or FFmpeg could read the path as something else: "%" (a frame number
// template), or "*", "?", "[", "]" (wildcards, frame ranges).
bool misreadable(const QString& path);

// The source under a name tools take as it is: the path itself when it is not misreadable,
// else a link to it named "input.<ext>" in a private temporary folder that goes with the object.
class ToolInput {
public:
    explicit ToolInput(const QString& source);  // throws platform::SystemError
    const QString& path() const { return m_path; }

private:
    std::unique_ptr<TempFolder> m_folder;
    QString m_path;
};

// What one job creates beside its sources. Every name is taken by creating it exclusively at the
// moment it is chosen (an empty file, or the folder), in unique()'s order, and only while the disk
// has room (checkWriting); tools write into a staging file beside it that place() then renames
// onto the name, so a partial output never carries the final name. Unless keep() is called, the
// object removes everything it created when it goes (the job failed or threw, or the quit ended
// it), and nothing else.
class Outputs {
public:
    Outputs();
    ~Outputs();
    Outputs(const Outputs&) = delete;
    Outputs& operator=(const Outputs&) = delete;

    // The free name for `wanted`, created as an empty file or a folder. Throws
    // platform::SystemError when the folder can't be written.
    QString reserveFile(const QString& wanted);
    QString reserveFolder(const QString& wanted);

    // A hidden path beside `reserved` at which nothing exists: a new random name of letters and
    // digits with the same last extension (so tools that read the format from it see it), never
    // longer than a name may be. It is removed with the job unless placed.
    QString staging(const QString& reserved);

    // Like staging(), inside a hidden folder of its own beside `reserved`, for a tool that writes
    // temporary files beside its output (zip): the folder goes with the job, with whatever the
    // tool left in it, also when the tool was ended.
    QString stagingInFolder(const QString& reserved);

    // Moves `from` (a staging path, or a file elsewhere, copied in when it lies on another file
    // system) onto the reserved name. Throws platform::SystemError when it can't.
    void place(const QString& from, const QString& reserved);

    // Like staging(), for a tool that would misread the folder's path: then a file named
    // "output.<ext>" in `scratch` (a private temporary folder made when needed), which place()
    // moves or copies in.
    QString toolStaging(const QString& reserved, std::unique_ptr<TempFolder>& scratch);

    // The job succeeded: what it created stays.
    void keep() { m_kept = true; }

    // The folders the jobs of the calling thread write into (the tools they run are watched for
    // room on those disks).
    static QStringList foldersInUse();
    // A failed tool's message as the user reads it, for the jobs of the calling thread: the disk's
    // state when it is (nearly) full, else the message with each staging path named by the file
    // it stands for.
    static QString explainFailure(const QString& message);

private:
    QString reserve(const QString& wanted, bool folder);

    QStringList m_files;
    QStringList m_folders;
    QStringList m_staging;
    QStringList m_stagingFolders;
    QStringList m_stagedFor;  // the reserved name of each staging path
    bool m_kept = false;
};

// Outputs::reserveFile, with a folder that can't be written reported as a Failure "Couldn't write
// <name>".
QString reserveWritable(Outputs& outputs, const QString& wanted);

}  // namespace pellora::FileConverter
