#include "save_file.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

[[noreturn]] void fail(const QString& message)
{
    throw SaveFileError(message.toStdString());
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A hidden name beside the target that no file holds yet, created with mode
// 0666 (the system takes the umask off). Returns the descriptor.
int createTemporary(const QFileInfo& target, QString& name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = QStringLiteral("%1/.%2.%3")
                   .arg(target.absolutePath(), target.fileName())
                   .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

} // namespace

SaveFile::SaveFile(const QString& target) : m_target(target)
{
    const QFileInfo info(target);
    if (info.isDir())
        fail(QStringLiteral("Não foi possível gravar '%1': é uma pasta").arg(target));
    const int fd = createTemporary(info, m_temporary);
    if (fd < 0)
        fail(QStringLiteral("Não foi possível gravar em '%1': %2").arg(info.absolutePath(), systemError(errno)));
    // A replaced file keeps its own permissions.
    struct stat existing {};
    if (::stat(QFile::encodeName(target).constData(), &existing) == 0 && S_ISREG(existing.st_mode))
        ::fchmod(fd, existing.st_mode & 07777);
    if (!m_file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        ::unlink(QFile::encodeName(m_temporary).constData());
        fail(QStringLiteral("Não foi possível gravar em '%1': %2").arg(info.absolutePath(), m_file.errorString()));
    }
}

SaveFile::~SaveFile()
{
    if (m_committed)
        return;
    m_file.close();
    ::unlink(QFile::encodeName(m_temporary).constData());
}

void SaveFile::commit()
{
    const QByteArray temporary = QFile::encodeName(m_temporary);
    // A writer that opened the file by name has closed it: its bytes are
    // flushed by the descriptor's own sync below all the same (same inode).
    QString writeError;
    if (!m_file.flush())
        writeError = m_file.errorString();
    else if (::fsync(m_file.handle()) != 0)
        writeError = systemError(errno);
    m_file.close();
    if (!writeError.isEmpty())
        fail(QStringLiteral("Falha ao gravar '%1': %2").arg(m_target, writeError));
    if (std::rename(temporary.constData(), QFile::encodeName(m_target).constData()) != 0)
        fail(QStringLiteral("Não foi possível gravar '%1': %2").arg(m_target, systemError(errno)));
    m_committed = true;
}

} // namespace platform
