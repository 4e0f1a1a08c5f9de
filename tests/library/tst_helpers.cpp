// The data module and the shared database helpers, in process, on the
// host's attached connection of a fresh demo database.

#include "common/bitmaps.h"
#include "common/host_fixture.h"
#include "common/scripted_dialogs.h"
#include "data/datamodule_library.h"
#include "data/logo_bitmap.h"
#include "data/tarco.h"
#include "platform/db/database.h"
#include "platform/db/db_error.h"
#include "platform/db/query.h"
#include "platform/ui/application.h"
#include "platform/ui/localizer.h"

#include <QBuffer>
#include <QSettings>
#include <QDir>
#include <QImage>
#include <QtEndian>

namespace {

// Lays out an 8-byte little-endian header: the count in bytes 0 to 1, the type in bytes 2 to 3 and
// the payload size in bytes 4 to 7. In the logo rows only type 0x0100 whose size equals the
// bitmap's length after the header is expected to yield a picture.
QByteArray graphicHeader(quint16 count, quint16 type, quint32 size)
{
    QByteArray header(8, '\0');
    qToLittleEndian<quint16>(count, header.data());
    qToLittleEndian<quint16>(type, header.data() + 2);
    qToLittleEndian<quint32>(size, header.data() + 4);
    return header;
}

} // namespace

class TestHelpers : public QObject {
    Q_OBJECT

private:
    // Created once in initTestCase and kept for the whole run, so every test shares the same
    // connection and the same database contents.
    std::unique_ptr<HostFixture> m_host;
    // Rebuilt before each test in init and destroyed in cleanup, so no module state carries from
    // one test to the next.
    std::unique_ptr<TDataModule_Library> m_module;

    void setCompany(double code)
    {
        m_module->SetEmpresa(code);
    }

    // The bytes go in as a bound value, so a null QVariant of type QByteArray stores SQL NULL in
    // logotipo.
    void setLogo(int company, const QVariant& bytes)
    {
        m_host->exec(QStringLiteral("UPDATE tarco_fis__empresa SET logotipo = ? WHERE codigo_empresa = ?"),
                     {bytes, company});
    }

private slots:
    void initTestCase()
    {
        m_host = std::make_unique<HostFixture>();
        m_host->connect();
    }

    // The free helpers under test reach the module through the global DataModule_Library, so it
    // must point at the new module before any test runs; Database1 then borrows the host's open
    // handle instead of opening its own.
    void init()
    {
        m_module = std::make_unique<TDataModule_Library>();
        DataModule_Library = m_module.get();
        m_module->Database1->setHandle(&m_host->db);
    }

    // The global is cleared before the module is destroyed so it never points at a freed object;
    // the check then shows that destroying a module leaves the borrowed host connection open.
    void cleanup()
    {
        DataModule_Library = nullptr;
        m_module.reset();
        QVERIFY(m_host->db.isOpen());
    }

    // -1 answers "<Todas>" and a code with no row answers an empty string.
    void nomeDaEmpresa()
    {
        QCOMPARE(NomeDaEmpresa(-1), QStringLiteral("<Todas>"));
        QVERIFY(NomeDaEmpresa(999).isEmpty());
        m_host->exec(QStringLiteral("UPDATE tarco_fis__empresa SET razao_social = 'Frigorífico São João ltda' "
                                    "WHERE codigo_empresa = 2"));
        // Only ASCII letters are raised: "Frigorífico" becomes "FRIGORíFICO", and í, ã stay
        // lowercase.
        QCOMPARE(NomeDaEmpresa(2), QStringLiteral("FRIGORíFICO SãO JOãO LTDA"));

        // A code of 0 or less never reaches the database: with no connection
        // at all it still answers.
        m_module->Database1->setHandle(nullptr);
        // With no handle and no parameters the module cannot open a connection, so any code above
        // 0 ends in DbError.
        m_module->Database1->setParams({});
        QCOMPARE(NomeDaEmpresa(0), QStringLiteral("<Todas>"));
        QVERIFY_THROWS_EXCEPTION(platform::db::DbError, NomeDaEmpresa(1));
    }

    void empresaAtualFollowsSetEmpresa()
    {
        setCompany(2);
        // The result is a QVariant holding the integer code passed to SetEmpresa.
        QCOMPARE(EmpresaAtual(), QVariant(2));
        setCompany(3);
        QCOMPARE(EmpresaAtual().toInt(), 3);
    }

    // The server time is a day count held in a double, so the window around it is measured in
    // fractions of a day.
    void dataHoraServidorIsTheDatabaseClock()
    {
        const double before = platform::nowLocal();
        const double server = DataHoraServidor();
        const double after = platform::nowLocal();
        // One second as a day fraction: 1/86400, about 0.0000116.
        const double oneSecond = 1.0 / 86400;
        QVERIFY(server >= before - oneSecond && server <= after + oneSecond);
    }

    void buscaCampo()
    {
        // The smallest key, so the test works with whatever rows the demo data holds.
        const QVariant key = m_host->scalar(QStringLiteral("SELECT min(sequencial_regiao_venda) FROM tarco_fin__regiao_venda"));
        const QVariant expected = m_host->scalar(
            QStringLiteral("SELECT nome FROM tarco_fin__regiao_venda WHERE sequencial_regiao_venda = ") + key.toString());
        // The schema-qualified name "TARCO_FIN.REGIAO_VENDA" is expected to reach the table
        // tarco_fin__regiao_venda in the demo database.
        const QString table = QStringLiteral("TARCO_FIN.REGIAO_VENDA");
        const QString column = QStringLiteral("NOME");
        const QString keyColumn = QStringLiteral("SEQUENCIAL_REGIAO_VENDA");
        QCOMPARE(BuscaCampo(table, column, keyColumn, QString(), key.toString()), expected);
        // A numeric key finds the same row as its text form.
        QCOMPARE(BuscaCampo(table, column, keyColumn, QString(), key.toDouble()), expected);
        QVERIFY(BuscaCampo(table, column, keyColumn, QString(), QStringLiteral("987654")).isNull());
        // A null key answers null and raises no error.
        QVERIFY(BuscaCampo(table, column, keyColumn, QString(), QVariant()).isNull());
        // The fourth argument is an extra condition ANDed into the search: "1 = 0" hides the row
        // and "NOME IS NOT NULL" keeps it.
        QVERIFY(BuscaCampo(table, column, keyColumn, QStringLiteral("1 = 0"), key.toString()).isNull());
        QCOMPARE(BuscaCampo(table, column, keyColumn, QStringLiteral("NOME IS NOT NULL"), key.toString()), expected);
        // Typed text reaches SQL only as a bound value.
        QVERIFY(BuscaCampo(table, column, keyColumn, QString(), QStringLiteral("1 OR 1=1")).isNull());
    }

    void logotipoEmpresa_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("picture");
        const QByteArray bmp = bmpBytes();
        QTest::newRow("plain bitmap") << QVariant(bmp) << true;
        QTest::newRow("graphic-field header")
            << QVariant(graphicHeader(1, 0x0100, quint32(bmp.size())) + bmp) << true;
        QTest::newRow("header with a lying size")
            << QVariant(graphicHeader(1, 0x0100, quint32(bmp.size() + 5)) + bmp) << false;
        QTest::newRow("header with another type")
            << QVariant(graphicHeader(1, 0x0200, quint32(bmp.size())) + bmp) << false;
        QTest::newRow("null") << QVariant(QMetaType::fromType<QByteArray>()) << false;
        QTest::newRow("not a bitmap") << QVariant(QByteArray("GIF89a not at all")) << false;
        QTest::newRow("truncated") << QVariant(bmp.left(40)) << false;
        QTest::newRow("header alone") << QVariant(graphicHeader(1, 0x0100, 0)) << false;
        QByteArray huge = bmp;
        // Offset 18 is the width field of the BITMAPINFOHEADER, which follows the 14-byte file
        // header and the 4-byte header size. Setting it to 2^30 keeps the bytes well formed but
        // claims a width no logo has.
        qToLittleEndian<qint32>(1 << 30, huge.data() + 18); // a width no logo has
        QTest::newRow("lying dimensions") << QVariant(huge) << false;
    }
    // Each row stores its bytes as company 1's logo and reads them back. A null pointer means "no
    // picture", and the valid bitmap must decode to 4 by 3 pixels.
    void logotipoEmpresa()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, picture);
        setCompany(1);
        setLogo(1, stored);
        const std::unique_ptr<QImage> logo = LogotipoEmpresa();
        QCOMPARE(bool(logo), picture);
        if (picture)
            QCOMPARE(logo->size(), QSize(4, 3));
    }

    void logotipoEmpresaNeverFails()
    {
        m_module->Database1->setHandle(nullptr);
        m_module->Database1->setParams({});
        // Returns a null pointer with no connection, where NomeDaEmpresa(1) throws DbError.
        QVERIFY(!LogotipoEmpresa()); // no connection at all
    }

    // Only names starting with the exact uppercase "*BDE*" are taken. Each "*BDE*" is removed from
    // the name, so "*BDE*DUPLO*BDE*NOME" gives "DUPLONOME", and a NULL value gives an empty value.
    // Lines are joined with CRLF in n_value order, which is 1, 2, 3, 4 here.
    void leParametrosSessao()
    {
        m_host->exec(QStringLiteral("DELETE FROM tarco__tarco_session"));
        const QList<QVariantList> rows{
            {QStringLiteral("*BDE*LANGUAGE"), QStringLiteral("3"), 2},
            {QStringLiteral("*BDE*SERVER NAME"), QStringLiteral("banco"), 1},
            {QStringLiteral("*BDE*VAZIO"), QVariant(QMetaType::fromType<QString>()), 3},
            {QStringLiteral("*BDE*DUPLO*BDE*NOME"), QStringLiteral("x"), 4},
            {QStringLiteral("*bde*MINUSCULO"), QStringLiteral("fica"), 5},
            {QStringLiteral("OUTRO"), QStringLiteral("fica"), 6},
        };
        for (const QVariantList& row : rows)
            m_host->exec(QStringLiteral("INSERT INTO tarco__tarco_session (name, c_value, n_value) VALUES (?, ?, ?)"),
                         row);
        QString text;
        LeParametrosSessao(text);
        QCOMPARE(text, QStringLiteral("SERVER NAME=banco\r\nLANGUAGE=3\r\nVAZIO=\r\nDUPLONOME=x\r\n"));
        // Taken rows are deleted; the lowercase "*bde*" row and the unmarked row stay.
        QCOMPARE(m_host->scalar(QStringLiteral("SELECT group_concat(name, ',') FROM tarco__tarco_session")),
                 QVariant(QStringLiteral("*bde*MINUSCULO,OUTRO")));

        LeParametrosSessao(text); // nothing marked left
        // The text is replaced, not appended to, so it ends empty.
        QVERIFY(text.isEmpty());
    }

    // Rows are read in N_VALUE order with NULLs last, as Oracle sorts
    // them, and the first line of a name counts: a parameter written twice
    // takes the value of its numbered row.
    void leParametrosSessaoNumberedRowWins()
    {
        m_host->exec(QStringLiteral("DELETE FROM tarco__tarco_session"));
        const QList<QVariantList> rows{
            {QStringLiteral("*BDE*LANGUAGE"), QStringLiteral("2"), QVariant(QMetaType::fromType<double>())},
            {QStringLiteral("*BDE*LANGUAGE"), QStringLiteral("3"), 7},
            {QStringLiteral("*BDE*USER NAME"), QStringLiteral("ana"), QVariant(QMetaType::fromType<double>())},
        };
        for (const QVariantList& row : rows)
            m_host->exec(QStringLiteral("INSERT INTO tarco__tarco_session (name, c_value, n_value) VALUES (?, ?, ?)"),
                         row);
        QString text;
        LeParametrosSessao(text);
        // The LANGUAGE row with n_value 7 sorts before both NULL rows, so its value comes first.
        QVERIFY2(text.startsWith(QStringLiteral("LANGUAGE=3\r\n")), qPrintable(text));
        // Both LANGUAGE lines are kept, plus USER NAME: three lines in all.
        QCOMPARE(text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).size(), 3);
        platform::db::Database& db = *m_module->Database1;
        db.setHandle(nullptr);
        db.setParams(text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts));
        // Database parameters take the first line of a name, so LANGUAGE answers "3".
        QCOMPARE(db.paramValue(QStringLiteral("LANGUAGE")), QStringLiteral("3"));
        QCOMPARE(db.paramValue(QStringLiteral("USER NAME")), QStringLiteral("ana"));
    }

    // With no handle but connection parameters set, the first helper that needs the database makes
    // the module open its own connection, and the after-connect handler then applies DEFAULT
    // COMPANY.
    void selfLogInRunsAfterConnect()
    {
        platform::db::Database& db = *m_module->Database1;
        db.setHandle(nullptr);
        db.setParams({QStringLiteral("SERVER NAME=") + m_host->path, QStringLiteral("USER NAME=VENDAS"),
                      QStringLiteral("PASSWORD=")
                          + platform::DeploymentSettings::value(platform::DeploymentSettings::demoPasswordKey()),
                      QStringLiteral("DEFAULT COMPANY=2")});
        QCOMPARE(EmpresaAtual(), QVariant(2)); // set by the after-connect handler
        QCOMPARE(db.state(), platform::db::Database::State::SelfOpened);
        platform::db::Query q;
        q.setSqlText(QStringLiteral("select user from dual"));
        q.open();
        // The query runs as the user named in USER NAME.
        QCOMPARE(q.field(0).asString(), QStringLiteral("VENDAS"));

        db.close();
        db.setParams({QStringLiteral("SERVER NAME=") + m_host->path, QStringLiteral("USER NAME=VENDAS"),
                      QStringLiteral("PASSWORD=")
                          + platform::DeploymentSettings::value(platform::DeploymentSettings::demoPasswordKey()),
                      QStringLiteral("DEFAULT COMPANY=abc")});
        // Reopening runs the handler again; "abc" is no number, so company 1 is chosen.
        QCOMPARE(EmpresaAtual(), QVariant(1)); // not a number: company 1
    }

    // A wrong role password is written to the deployment settings, and the module then logs in as
    // ADMIN.
    void wrongRolePasswordFailsTheQuery()
    {
        const QString settings = platform::DeploymentSettings::filePath();
        const QString key = platform::DeploymentSettings::rolePasswordKey();
        const QString real = platform::DeploymentSettings::value(key);
        QSettings(settings, QSettings::IniFormat).setValue(key, QStringLiteral("SENHAERRADA0000000000000000000"));
        platform::db::Database& db = *m_module->Database1;
        db.setHandle(nullptr);
        db.setParams({QStringLiteral("SERVER NAME=") + m_host->path, QStringLiteral("USER NAME=ADMIN"),
                      QStringLiteral("PASSWORD=")
                          + platform::DeploymentSettings::value(platform::DeploymentSettings::demoPasswordKey())});
        QString message;
        try {
            EmpresaAtual();
        } catch (const platform::db::DbError& e) {
            message = e.message();
        }
        // The real value is put back before any check, so a failing check cannot leave the wrong
        // password for later tests.
        QSettings(settings, QSettings::IniFormat).setValue(key, real);
        QVERIFY2(message.contains(QStringLiteral("ORA-01979")), qPrintable(message));
        // The error text carries the Oracle code but not the password.
        QVERIFY(!message.contains(QStringLiteral("SENHAERRADA")));
        // The connection stays open even though enabling the role failed.
        QCOMPARE(db.state(), platform::db::Database::State::SelfOpened);
    }

    void localizerFileBesideTheExecutable()
    {
        // With both Portuguese and English listed, the module picks Portuguese ("Hoje").
        const QString path = TDataModule_Library::localizerFilePath();
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Languages]\n0=English\n1=Português\n[English]\nToday=Today\n[Português]\nToday=Hoje\n");
        file.close();
        {
            TDataModule_Library module;
            QVERIFY(module.cxLocalizer->active());
            QCOMPARE(module.cxLocalizer->translate(QStringLiteral("Today"), QStringLiteral("?")), QStringLiteral("Hoje"));
        }
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[Languages]\n0=English\n[English]\nToday=Today\n");
        file.close();
        {
            // A file that lists one language uses that language.
            TDataModule_Library module; // one language only: that one
            QCOMPARE(module.cxLocalizer->translate(QStringLiteral("Today"), QStringLiteral("?")), QStringLiteral("Today"));
        }
        QFile::remove(path);
        {
            TDataModule_Library module;
            // With no file the localizer stays inactive.
            QVERIFY(!module.cxLocalizer->active());
        }
    }

    void unreadableLocalizerIsShownAndCreationGoesOn()
    {
        const QString path = TDataModule_Library::localizerFilePath();
        // A directory at the file's path exists but cannot be read as the localizer file.
        QVERIFY(QDir().mkpath(path)); // something that exists but is no readable file
        ScriptedDialogs dialogs;
        platform::ui::Application app;
        {
            TDataModule_Library module;
            QVERIFY(!module.cxLocalizer->active());
            QVERIFY(module.Database1);
        }
        QDir().rmdir(path);
        // Exactly one message is shown, naming the file, and the module is still built with its
        // Database1.
        QCOMPARE(dialogs.messages.size(), 1);
        QVERIFY(dialogs.messages.first().text.contains(QStringLiteral("traducaodevexpress.ini")));
    }
};

QTEST_MAIN(TestHelpers)
#include "tst_helpers.moc"
