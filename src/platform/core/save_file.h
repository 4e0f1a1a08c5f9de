#pragma once

#include <QFile>
#include <QString>
#include <stdexcept>

namespace platform {

// A file that replaces its target only once it is complete: it is written
// under a temporary name in the target's folder and renamed over the target
// by commit(), in one step. Until then the target stays as it was; without
// commit() the temporary file goes away with this object, whatever failed.
//
// The file gets the permissions the target had when it existed, and else
// those of any new file of the user (0666 less the umask, which the system
// applies when it creates the file: the umask is never read or changed, so
// other threads creating files are not disturbed). Like QSaveFile, and
// unlike it, the temporary file also has a name, for writers that open
// files by name (libxlsxwriter).
class SaveFile {
public:
    // Creates the temporary file. Throws SaveFileError when the target is a
    // folder or its folder takes no new file.
    explicit SaveFile(const QString& target);
    ~SaveFile();
    SaveFile(const SaveFile&) = delete;
    SaveFile& operator=(const SaveFile&) = delete;

    QString target() const { return m_target; }
    // The temporary file, for a writer that opens it by name and closes it
    // before commit(). Its permissions are already the final ones.
    QString temporaryPath() const { return m_temporary; }
    // The temporary file open for writing.
    QIODevice& device() { return m_file; }

    // Writes what device() still buffers, puts it on the disk and renames the
    // file over the target. Throws SaveFileError; the target is then as it
    // was.
    void commit();

private:
    QString m_target;
    QString m_temporary;
    QFile m_file;
    bool m_committed = false;
};

// A file that could not be written; the message names it and says why.
class SaveFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace platform
