// The one way the library writes a file: under a temporary name beside the
// target, renamed over it once complete. The permissions a new or replaced
// file ends with, what a failure leaves, and the process's umask untouched.

#include "common/file_tools.h"
#include "platform/core/save_file.h"

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

using platform::SaveFile;
using platform::SaveFileError;

namespace {

int modeOf(const QString& file)
{
    struct stat info {};
    return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

void writeFile(const QString& file, const QByteArray& bytes, int mode)
{
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    QCOMPARE(::chmod(QFile::encodeName(file).constData(), mode_t(mode)), 0);
}

// The process's umask, read the only way there is (set and set back).
mode_t currentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

} // namespace

class TestSaveFile : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString path(const QString& name) const { return m_dir.filePath(name); }
    QStringList filesLeft() const { return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden); }

private slots:
    void init()
    {
        for (const QString& name : filesLeft())
            QFile::remove(path(name));
    }

    // A new file gets what any new file of the user gets (0666 less the
    // umask); a replaced file keeps its own mode, whatever the umask.
    void permissions_data()
    {
        QTest::addColumn<int>("umask");
        QTest::addColumn<int>("existingMode"); // -1: no file there yet
        QTest::addColumn<int>("expectedMode");
        QTest::newRow("new, umask 022") << 022 << -1 << 0644;
        QTest::newRow("new, umask 027") << 027 << -1 << 0640;
        QTest::newRow("new, umask 002") << 002 << -1 << 0664;
        QTest::newRow("replaced 0600 under umask 002") << 002 << 0600 << 0600;
        QTest::newRow("replaced 0664 under umask 077") << 077 << 0664 << 0664;
        QTest::newRow("replaced 0750") << 022 << 0750 << 0750;
    }
    void permissions()
    {
        QFETCH(int, umask);
        QFETCH(int, existingMode);
        QFETCH(int, expectedMode);
        const mode_t saved = ::umask(mode_t(umask));
        const auto restore = qScopeGuard([saved] { ::umask(saved); });
        const QString target = path(QStringLiteral("relatorio.pdf"));
        if (existingMode >= 0)
            writeFile(target, "anterior", existingMode);

        SaveFile file(target);
        QCOMPARE(modeOf(file.temporaryPath()), expectedMode); // already while it is written
        QCOMPARE(file.device().write("novo"), qint64(4));
        file.commit();

        QCOMPARE(fileContents(target), QByteArray("novo"));
        QCOMPARE(modeOf(target), expectedMode);
        QCOMPARE(currentUmask(), mode_t(umask)); // never changed on the way
        QCOMPARE(filesLeft(), QStringList{QStringLiteral("relatorio.pdf")});
    }

    // Without commit (an exception half-way), the target stays as it was and
    // the temporary file goes.
    void withoutCommitNothingChanges_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::newRow("earlier file") << true;
        QTest::newRow("no file") << false;
    }
    void withoutCommitNothingChanges()
    {
        QFETCH(bool, existing);
        const QString target = path(QStringLiteral("planilha.xlsx"));
        if (existing)
            writeFile(target, "anterior", 0644);
        try {
            SaveFile file(target);
            file.device().write("pela metade");
            throw std::runtime_error("a failure half-way");
        } catch (const std::runtime_error&) {
        }
        QCOMPARE(fileContents(target), existing ? QByteArray("anterior") : QByteArray());
        QCOMPARE(QFile::exists(target), existing);
        QCOMPARE(filesLeft(), existing ? QStringList{QStringLiteral("planilha.xlsx")} : QStringList());
    }

    // A writer that opens the temporary file by name (as libxlsxwriter does)
    // writes what is committed.
    void writerByName()
    {
        const QString target = path(QStringLiteral("dados.csv"));
        writeFile(target, "anterior", 0640);
        SaveFile file(target);
        QCOMPARE(QFileInfo(file.temporaryPath()).absolutePath(), QFileInfo(target).absolutePath());
        QVERIFY(QFileInfo(file.temporaryPath()).fileName().startsWith(QLatin1Char('.'))); // hidden
        {
            QFile byName(file.temporaryPath());
            QVERIFY(byName.open(QIODevice::WriteOnly | QIODevice::Truncate));
            byName.write("escrito pelo nome");
        }
        QCOMPARE(fileContents(target), QByteArray("anterior")); // not before commit
        file.commit();
        QCOMPARE(fileContents(target), QByteArray("escrito pelo nome"));
        QCOMPARE(modeOf(target), 0640);
    }

    // Targets that cannot be written: a clear error naming them, nothing left.
    void unwritableTargets_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("named"); // in the message
        QTest::newRow("missing folder") << QStringLiteral("falta/arquivo.pdf") << QStringLiteral("falta");
        QTest::newRow("a folder") << QStringLiteral("pasta") << QStringLiteral("pasta");
    }
    void unwritableTargets()
    {
        QFETCH(QString, target);
        QFETCH(QString, named);
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("pasta")));
        QString message;
        try {
            SaveFile file(path(target));
            file.commit();
        } catch (const SaveFileError& e) {
            message = QString::fromUtf8(e.what());
        }
        QVERIFY2(message.contains(named), qPrintable(message));
        QCOMPARE(filesLeft(), QStringList());
        QVERIFY(QFileInfo(path(QStringLiteral("pasta"))).isDir());
    }
};

QTEST_GUILESS_MAIN(TestSaveFile)
#include "tst_save_file.moc"
