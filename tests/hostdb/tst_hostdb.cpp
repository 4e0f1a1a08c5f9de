// The host database: its creation, the demo data's cases, the host routines
// and the billed-orders view, on the embedded engine and, when a server is
// configured (VEN111_PG_CONNINFO), on PostgreSQL.

#include "common/pg_server.h"
#include "common/test_classes.h"

#include "hostdb/database.h"
#include "hostdb/demo_data.h"
#include "hostdb/demo_logos.h"
#include "hostdb/postgres_database.h"
#include "hostdb/routines.h"
#include "hostdb/statement.h"

#include "platform/core/settings.h"
#include "platform/db/catalog.h"
#include "platform/db/database.h"
#include "platform/db/db_error.h"
#include "platform/db/query.h"
#include "platform/db/sqlite_engine.h"

#include <QCryptographicHash>
#include <QGuiApplication>
#include <QImage>
#include <QLocale>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <libpq-fe.h>
#include <sqlite3.h>

using hostdb::Statement;
using platform::db::DbError;
namespace engine = platform::db::sqlite;
namespace demo = hostdb::demo;

namespace {

// Tests of the demo host database: its creation and reproducibility, the demo cases the data must
// cover, the host routines and the billed-orders view, first on embedded SQLite files and then, if
// a server is configured, on PostgreSQL. TstHostdb builds one shared file in initTestCase for the
// read-only tests and a fresh file for each test that writes; TstHostdbServer builds a read-only
// "host" database and a writable "host_w" one. Session and ServerSession wrap one connection each
// with value, count, run and errorOf helpers, so tests read a single value or capture an error
// text instead of failing. addPermissionRows and addErrorMessageRows give both classes the same
// cases. main points VEN111_SETTINGS at one temporary file before either class runs, so generated
// secrets agree across both.
hostdb::DemoOptions smallOptions(quint32 seed = 7)
{
    hostdb::DemoOptions options;
    // The seed fixes the generated content: the same seed gives the same digest, another seed a
    // different one.
    options.seed = seed;
    options.size = 1;
    // referencesAreConsistent expects exactly this many commission entries in the database.
    options.commissionEntries = 3000;
    return options;
}

QString demoPassword()
{
    // Creation and log-in both read this key through the deployment settings, which initTestCase
    // and main point at a temporary file when VEN111_SETTINGS is unset.
    return platform::DeploymentSettings::valueOrGenerate(platform::DeploymentSettings::demoPasswordKey());
}

// One session on a host database: a prepared connection, optionally logged in.
class Session {
public:
    // The connection is prepared before any log-in; without a user nobody is logged in, which the
    // "nobody logged in" permission row relies on.
    explicit Session(const QString& path, const QString& user = QString()) : m_db(hostdb::openConnection(path, false))
    {
        engine::prepareConnection(m_db.get());
        if (!user.isEmpty())
            engine::logIn(m_db.get(), user, demoPassword());
    }

    sqlite3* db() const { return m_db.get(); }

    // Only parameter 1 is ever bound, and only when the QVariant is valid; a statement that
    // returns no row gives an invalid QVariant.
    QVariant value(const QString& sql, const QVariant& parameter = QVariant()) const
    {
        const QByteArray utf8 = sql.toUtf8();
        Statement st(db(), utf8.constData());
        if (parameter.isValid())
            st.bindVariant(1, parameter);
        return st.step() ? st.value(0) : QVariant();
    }

    // A NULL or missing result becomes 0 through toLongLong.
    qint64 count(const QString& sql, const QVariant& parameter = QVariant()) const
    {
        return value(sql, parameter).toLongLong();
    }

    // Failures arrive as DbError, which errorOf turns into text.
    void run(const QString& sql) const { engine::exec(db(), sql); }

    // The error text a statement fails with; empty when it succeeds.
    QString errorOf(const QString& sql) const
    {
        try {
            run(sql);
        } catch (const DbError& e) {
            // Only DbError is caught; any other exception still ends the test.
            return e.message();
        }
        return QString();
    }

private:
    hostdb::Connection m_db;
};

// Order-independent digest of a table's rows.
QByteArray tableDigest(sqlite3* db, const QString& table)
{
    // SELECT * gives every column in the table's own order, so two files with the same schema hash
    // comparably.
    const QByteArray sql = QStringLiteral("SELECT * FROM %1").arg(table).toUtf8();
    sqlite3_stmt* raw = nullptr;
    // A table that cannot be prepared contributes an empty digest rather than an error.
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &raw, nullptr) != SQLITE_OK)
        return QByteArray();
    // The unique_ptr finalizes the statement on every path out of the loop.
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> st(raw, sqlite3_finalize);
    QList<QByteArray> rows;
    while (sqlite3_step(st.get()) == SQLITE_ROW) {
        QCryptographicHash row(QCryptographicHash::Sha256);
        for (int c = 0; c < sqlite3_column_count(st.get()); ++c) {
            // The storage type is hashed too, so integer 1 and text '1' give different rows.
            row.addData(QByteArray::number(sqlite3_column_type(st.get(), c)));
            // The blob is read before its length, the order SQLite asks for so the length matches
            // the bytes returned; other types come back in their converted form.
            row.addData(QByteArrayView(static_cast<const char*>(sqlite3_column_blob(st.get(), c)),
                                       sqlite3_column_bytes(st.get(), c)));
            // The separator keeps ("ab", "c") and ("a", "bc") from hashing alike.
            row.addData("|");
        }
        rows << row.result();
    }
    // Sorting the per-row hashes makes the digest independent of the order SELECT * returns rows
    // in.
    std::sort(rows.begin(), rows.end());
    return QCryptographicHash::hash(rows.join(), QCryptographicHash::Sha256).toHex();
}

QByteArray contentDigest(const QString& path)
{
    // A plain connection is enough here: the digest reads tables directly, with no log-in or
    // session setup.
    const hostdb::Connection db = hostdb::openConnection(path, false);
    QByteArray all;
    for (const char* table : {"tarco_fis__empresa", "tarco__entidade", "tarco_rh__funcionario", "tarco_ven__pedido",
                              "tarco_ven__nota_fiscal", "tarco_fin__titulo_receber", "tarco_fin__conta_corrente_agente",
                              "tarco_fis__lancamento_contabil"})
        all += tableDigest(db.get(), QString::fromLatin1(table)) + '\n';
    return all;
}

// Texts the error routine returns for whole families of raw errors; the data rows of both classes
// share them.
const QString kMessageNoData = QStringLiteral(
    "Registro não encontrado. Ele pode ter sido excluído por outro usuário; atualize a consulta e tente novamente.");
const QString kMessageLocked =
    QStringLiteral("O registro está sendo alterado por outro usuário. Aguarde alguns instantes e tente novamente.");
const QString kMessageConnection = QStringLiteral(
    "A conexão com o banco de dados foi interrompida. Entre novamente no sistema; se o problema continuar, "
    "procure o suporte.");

// TARCO.PERMISSAO_EMPRESA's cases, the same on both engines.
void addPermissionRows()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QVariant>("company");
    QTest::addColumn<int>("expected");

    // Each row: the user to log in as, the company code passed as is, and the 1 or 0 the routine
    // must return.
    QTest::newRow("admin, every company") << "ADMIN" << QVariant(3) << 1;
    QTest::newRow("vendas, his company") << "VENDAS" << QVariant(1) << 1;
    QTest::newRow("vendas, another company") << "VENDAS" << QVariant(3) << 0;
    // A code given as text or as a float names the same company as the integer 2.
    QTest::newRow("code as text") << "VENDAS" << QVariant(QStringLiteral("2")) << 1;
    QTest::newRow("code as float") << "VENDAS" << QVariant(2.0) << 1;
    // A user with no employee row still sees company 3.
    QTest::newRow("user without employee row") << "CONSULTA" << QVariant(3) << 1;
    QTest::newRow("unknown company") << "ADMIN" << QVariant(99) << 0;
    // A null company, an unknown company or no logged-in user all give 0.
    QTest::newRow("null company") << "ADMIN" << QVariant() << 0;
    QTest::newRow("nobody logged in") << QString() << QVariant(1) << 0;
}


// TARCO.PKG_ERRO.MENSAGEM_ERRO's cases for Oracle's and the embedded engine's
// texts, the same on both engines.
void addErrorMessageRows()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("expected"); // null: no readable message

    const QString unique = QStringLiteral("Registro já cadastrado: já existe um registro com esta identificação");
    QTest::newRow("oracle no data") << "ORA-01403: no data found\nORA-06512: at line 1" << kMessageNoData;
    // The constraint named in the raw text is appended in parentheses.
    QTest::newRow("oracle unique") << "ORA-00001: unique constraint (TARCO_VEN.PK_PEDIDO) violated"
                                   << unique + QStringLiteral(" (TARCO_VEN.PK_PEDIDO).");
    // SQLite's table__column naming comes back as schema, table and column:
    // tarco_ven__pedido.sequencial_pedido becomes TARCO_VEN.PEDIDO.SEQUENCIAL_PEDIDO.
    QTest::newRow("sqlite unique") << "UNIQUE constraint failed: tarco_ven__pedido.sequencial_pedido"
                                   << unique + QStringLiteral(" (TARCO_VEN.PEDIDO.SEQUENCIAL_PEDIDO).");
    QTest::newRow("oracle parent key")
        << "ORA-02291: integrity constraint (TARCO_VEN.FK_PEDIDO_REP) violated - parent key not found"
        << QStringLiteral("Registro relacionado não cadastrado: informe um código que exista no cadastro"
                          " (TARCO_VEN.FK_PEDIDO_REP).");
    QTest::newRow("oracle child record")
        << "ORA-02292: integrity constraint (TARCO_FIN.FK_TITULO_NOTA) violated - child record found"
        << QStringLiteral("Este registro não pode ser excluído ou alterado porque há outros registros que"
                          " dependem dele (TARCO_FIN.FK_TITULO_NOTA).");
    QTest::newRow("sqlite foreign key")
        << "FOREIGN KEY constraint failed"
        << QStringLiteral("Operação não permitida: o registro faz referência a um cadastro inexistente ou há"
                          " outros registros que dependem dele.");
    // The quotes around Oracle's schema, table and column are dropped.
    QTest::newRow("oracle not null") << "ORA-01400: cannot insert NULL into (\"TARCO_VEN\".\"PEDIDO\".\"DATA_PEDIDO\")"
                                     << QStringLiteral(
                                            "Campo obrigatório não informado (TARCO_VEN.PEDIDO.DATA_PEDIDO).");
    QTest::newRow("sqlite not null") << "NOT NULL constraint failed: tarco_ven__pedido.data_pedido"
                                     << QStringLiteral(
                                            "Campo obrigatório não informado (TARCO_VEN.PEDIDO.DATA_PEDIDO).");
    QTest::newRow("sqlite locked") << "database is locked" << kMessageLocked;
    QTest::newRow("sqlite table locked") << "database table is locked" << kMessageLocked;
    QTest::newRow("oracle busy") << "ORA-00054: resource busy and acquire with NOWAIT specified or timeout expired"
                                 << kMessageLocked;
    QTest::newRow("oracle deadlock") << "ORA-00060: deadlock detected while waiting for resource" << kMessageLocked;
    QTest::newRow("oracle lost connection") << "ORA-03113: end-of-file on communication channel" << kMessageConnection;
    QTest::newRow("oracle not connected") << "ORA-03114: not connected to ORACLE" << kMessageConnection;
    QTest::newRow("sqlite file gone") << "unable to open database file" << kMessageConnection;
    QTest::newRow("oracle no table") << "ORA-00942: table or view does not exist"
                                     << QStringLiteral("Tabela ou visão não encontrada no banco de dados."
                                                       " Procure o suporte.");
    // Unlike Oracle's 942, SQLite's text names the table, so the message gives it in Oracle form.
    QTest::newRow("sqlite no table") << "no such table: tarco_ven__v_pedidos_faturados"
                                     << QStringLiteral("Tabela ou visão não encontrada no banco de dados"
                                                       " (TARCO_VEN.V_PEDIDOS_FATURADOS). Procure o suporte.");
    // An application error keeps its own text and loses the ORA-06512 trace line.
    QTest::newRow("application error keeps its own text")
        << "ORA-20001: Pedido já faturado.\nORA-06512: at \"TARCO_VEN.PKG_PEDIDO\", line 12"
        << QStringLiteral("Pedido já faturado.");
    // An application error with nothing after the code, an unknown code, or empty input give NULL.
    QTest::newRow("application error without text") << "ORA-20001: " << QString();
    QTest::newRow("unknown oracle error") << "ORA-00904: \"X\": invalid identifier" << QString();
    QTest::newRow("unknown sqlite error") << "no such column: x" << QString();
    QTest::newRow("empty") << "" << QString();
}

} // namespace

// Tests on embedded SQLite files, all kept in one temporary directory.
class TstHostdb : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    // creation
    void refusesToOverwriteUnlessAsked();
    void sameSeedGivesSameContent();
    void referencesAreConsistent();

    // demo cases
    void companiesCoverBothModes();
    void logosComeInThreeKinds();
    void usersCoverTheVisibilityCases();
    void teamCodesAreTextHoldingNumbers();
    void agentInTwoTeamsSellsForBoth();
    void agentWithMoreDebitsHasNegativeTotals();
    void entriesSpreadOverTheYear();

    // routines
    void everyCatalogRoutineIsCallable();
    void currentCompanyIsPerSession();
    void permissaoEmpresa_data();
    void permissaoEmpresa();
    void mensagemErro_data();
    void mensagemErro();
    void mensagemErroExplainsTheEnginesOwnErrors();
    void nlsParametersGoToTheSession();
    void inconsistencyListingRecordsAndClears();
    void inconsistencyListingWithoutCompanyTakesAll();
    void contabilizaFailsWithTheMarker();

    // the billed-orders view
    void everyEntryJoinsOneBilledOrderTitle();
    void receivedFiguresFollowTheTitles();
    void viewMatchesTeamTextAndRegionNumber_data();
    void viewMatchesTeamTextAndRegionNumber();
    void singleLineAgentHasOneReportLine();

private:
    // Creates a new database file under the given name; because creation refuses an existing file,
    // each test passes a name of its own.
    QString freshDatabase(const QString& name, const hostdb::DemoOptions& options = smallOptions()) const;

    // Holds every database file of the class and, when main did not set VEN111_SETTINGS, the
    // settings file; it is removed with the object.
    QTemporaryDir m_dir;
    QString m_path; // shared, read only
};

void TstHostdb::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Set only when unset, so a value from main or from the environment wins.
    if (qEnvironmentVariableIsEmpty("VEN111_SETTINGS"))
        qputenv("VEN111_SETTINGS", m_dir.filePath(QStringLiteral("settings.ini")).toUtf8());
    // Runs once, before the shared database is built.
    hostdb::install();
    // Built with the default options, seed 7, and then only read, so tests may share it in any
    // order.
    m_path = freshDatabase(QStringLiteral("shared.db"));
}

QString TstHostdb::freshDatabase(const QString& name, const hostdb::DemoOptions& options) const
{
    // createDatabase throws DbError for a path that already exists unless the options ask to
    // overwrite.
    const QString path = m_dir.filePath(name);
    hostdb::createDatabase(path, options);
    return path;
}

// --- creation ------------------------------------------------------------------

void TstHostdb::refusesToOverwriteUnlessAsked()
{
    const QString path = freshDatabase(QStringLiteral("overwrite.db"));
    const QByteArray before = contentDigest(path);

    // A second creation without overwrite must throw and leave the file's content unchanged.
    QVERIFY_THROWS_EXCEPTION(DbError, hostdb::createDatabase(path, smallOptions(99)));
    QCOMPARE(contentDigest(path), before);

    hostdb::DemoOptions replace = smallOptions(99);
    // With overwrite the file is rebuilt from seed 99, so its content changes.
    replace.overwrite = true;
    hostdb::createDatabase(path, replace);
    QVERIFY(contentDigest(path) != before);
    Session session(path);
    // The rebuilt file is in write-ahead-log journal mode.
    QCOMPARE(session.value(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
}

void TstHostdb::sameSeedGivesSameContent()
{
    const QByteArray first = contentDigest(m_path);
    // The same seed in a new file gives the same digest; seed 8 gives a different one.
    QCOMPARE(contentDigest(freshDatabase(QStringLiteral("same-seed.db"))), first);
    QVERIFY(contentDigest(freshDatabase(QStringLiteral("other-seed.db"), smallOptions(8))) != first);
}

void TstHostdb::referencesAreConsistent()
{
    Session session(m_path);
    QCOMPARE(session.count(QStringLiteral("SELECT count(*) FROM pragma_foreign_key_check")), 0);
    QCOMPARE(session.count(QStringLiteral("SELECT count(*) FROM tarco_fin__conta_corrente_agente")),
             smallOptions().commissionEntries);
    // An invoice's received value is what its titles received.
    QCOMPARE(session.count(QStringLiteral("SELECT count(*) FROM tarco_ven__nota_fiscal nf"
                                          " WHERE abs(nf.valor_recebido - (SELECT sum(t.valor_recebido)"
                                          "   FROM tarco_fin__titulo_receber t"
                                          "  WHERE t.sequencial_nota_fiscal = nf.sequencial_nota_fiscal)) >= 0.005")),
             0);
    // Oracle has no empty text; the data never holds one.
    QCOMPARE(session.count(QStringLiteral("SELECT count(*) FROM tarco__entidade WHERE nome_fantasia = ''"
                                          " OR cidade = '' OR uf = '' OR cnpj_cpf = ''")),
             0);
}

// --- demo cases ------------------------------------------------------------------

void TstHostdb::companiesCoverBothModes()
{
    Session session(m_path);
    const QString modes = QStringLiteral("SELECT count(*) FROM tarco_ven__parametros p"
                                         " JOIN tarco_fis__empresa e ON e.codigo_empresa = p.codigo_empresa WHERE ");
    // Both 'R' and 'r' appear among the companies' modes.
    QVERIFY(session.count(modes + QStringLiteral("p.filtro_digitacao_pedido = 'R'")) >= 1);
    QVERIFY(session.count(modes + QStringLiteral("p.filtro_digitacao_pedido = 'r'")) >= 1);
    // coalesce maps a NULL mode to 'X', so a company with no mode counts as the other mode.
    QVERIFY(session.count(modes + QStringLiteral("coalesce(upper(p.filtro_digitacao_pedido), 'X') <> 'R'")) >= 1);

    // At least one company name must hold a lower-case letter above ASCII, such as 'ç'.
    bool accentedLowerCase = false;
    Statement names(session.db(), "SELECT razao_social FROM tarco_fis__empresa");
    while (names.step()) {
        for (const QChar c : names.text(0))
            accentedLowerCase = accentedLowerCase || (c.unicode() > 127 && c.isLower());
    }
    QVERIFY(accentedLowerCase);
}

void TstHostdb::logosComeInThreeKinds()
{
    Session session(m_path);
    Statement logos(session.db(), "SELECT logotipo FROM tarco_fis__empresa ORDER BY codigo_empresa");
    int withHeader = 0;
    int plain = 0;
    int none = 0;
    while (logos.step()) {
        if (logos.isNull(0)) {
            ++none;
            continue;
        }
        const QByteArray bytes = logos.value(0).toByteArray();
        // A logo counts as having the 8-byte header when it starts with the 16-bit values 1 and
        // 0x0100, followed by a 32-bit length equal to the rest of the blob: a 1000-byte blob
        // needs 992 at offset 4.
        const bool header = bytes.size() >= 8 && qFromLittleEndian<quint16>(bytes.constData()) == 1
                            && qFromLittleEndian<quint16>(bytes.constData() + 2) == 0x0100
                            && qFromLittleEndian<quint32>(bytes.constData() + 4) == quint32(bytes.size() - 8);
        // Either way what remains must be a BMP that QImage can decode.
        const QByteArray bitmap = header ? bytes.mid(8) : bytes;
        QVERIFY(bitmap.startsWith("BM"));
        QVERIFY(!QImage::fromData(bitmap, "BMP").isNull());
        ++(header ? withHeader : plain);
    }
    // Exactly one logo of each kind, so the shared database holds exactly three companies.
    QCOMPARE(withHeader, 1);
    QCOMPARE(plain, 1);
    QCOMPARE(none, 1);
}

void TstHostdb::usersCoverTheVisibilityCases()
{
    Session session(m_path);
    for (const QString& user : demo::userNames())
        engine::logIn(session.db(), user, demoPassword()); // throws for a missing user

    // Some application user has no employee row.
    const QString users = QStringLiteral("SELECT count(*) FROM ora_users u WHERE ");
    QVERIFY(session.count(users
                          + QStringLiteral("NOT EXISTS (SELECT 1 FROM tarco_rh__funcionario f"
                                           " WHERE f.username = u.username)"))
            >= 1);
    const QString employees =
        QStringLiteral("SELECT count(*) FROM tarco_rh__funcionario WHERE username IS NOT NULL AND ");
    // The region-visibility flag occurs set, cleared and NULL among users' employee rows.
    QVERIFY(session.count(employees + QStringLiteral("visualizar_regioes = 1")) >= 1);
    QVERIFY(session.count(employees + QStringLiteral("visualizar_regioes = 0")) >= 1);
    QVERIFY(session.count(employees + QStringLiteral("visualizar_regioes IS NULL")) >= 1);

    const QString teams = QStringLiteral("SELECT count(*) FROM tarco_ven__equipe_venda_usuario WHERE ");
    // Team visibility occurs both granted and refused.
    QVERIFY(session.count(teams + QStringLiteral("visualiza_pedido_equipe = 1")) >= 1);
    QVERIFY(session.count(teams + QStringLiteral("visualiza_pedido_equipe = 0")) >= 1);
    // A user who sees only himself as an agent: his employee row is that agent's person.
    QVERIFY(session.count(QStringLiteral("SELECT count(*) FROM tarco_ven__equipe_venda_usuario eu"
                                         " JOIN tarco_rh__funcionario f ON f.username = eu.username"
                                         " JOIN tarco_fin__representante r ON r.id_entidade = f.id_entidade"
                                         " JOIN tarco_ven__equipe_venda_membro m"
                                         "   ON m.codigo_representante = r.codigo_representante"
                                         "  AND m.id_equipe_venda = eu.id_equipe_venda"
                                         " WHERE eu.visualiza_pedido_equipe = 0"))
            >= 1);
    // Some user may work with only some of the companies.
    QVERIFY(session.count(QStringLiteral("SELECT count(*) FROM (SELECT username FROM tarco__usuario_empresa"
                                         " GROUP BY username HAVING count(*) < 3)"))
            >= 1);
}

void TstHostdb::teamCodesAreTextHoldingNumbers()
{
    Session session(m_path);
    // Each code must match exactly one team and be stored with SQLite's text storage class, not as
    // an integer.
    for (const char* code : {"1", "2", "10"}) {
        QCOMPARE(
            session.count(QStringLiteral("SELECT count(*) FROM tarco_ven__equipe_venda"
                                         " WHERE codigo_equipe_venda = ?1 AND typeof(codigo_equipe_venda) = 'text'"),
                          QString::fromLatin1(code)),
            1);
    }
}

void TstHostdb::agentInTwoTeamsSellsForBoth()
{
    Session session(m_path);
    // The agent belongs to at least two teams and, in company 1, the view shows him under at least
    // two team codes.
    QVERIFY(session.count(QStringLiteral("SELECT count(*) FROM tarco_ven__equipe_venda_membro"
                                         " WHERE codigo_representante = ?1"),
                          demo::kAgentInTwoTeams)
            >= 2);
    QVERIFY(
        session.count(QStringLiteral("SELECT count(DISTINCT codigo_equipe_venda) FROM tarco_ven__v_pedidos_faturados"
                                     " WHERE codigo_representante = ?1 AND codigo_empresa = 1"),
                      demo::kAgentInTwoTeams)
        >= 2);
}

void TstHostdb::agentWithMoreDebitsHasNegativeTotals()
{
    Session session(m_path);
    // Credits ('C') add and every other operation subtracts, so a negative sum means more debits.
    const QString signedTotal = QStringLiteral(
        "SELECT sum(CASE WHEN ec.operacao = 'C' THEN c.valor ELSE -c.valor END)"
        "  FROM tarco_fin__conta_corrente_agente c"
        "  JOIN tarco_fin__especie_comissao ec ON ec.sequencial_especie_comissao = c.sequencial_especie_comissao"
        " WHERE c.codigo_representante = ?1");
    QVERIFY(session.value(signedTotal, demo::kAgentMoreDebits).toDouble() < 0);
    QVERIFY(session.value(signedTotal, demo::kAgentInTwoTeams).toDouble() > 0);

    const QString entriesOf = QStringLiteral("SELECT count(*) FROM tarco_fin__conta_corrente_agente c"
                                             " JOIN tarco_fin__especie_comissao ec"
                                             "   ON ec.sequencial_especie_comissao = c.sequencial_especie_comissao"
                                             " WHERE ec.operacao = ?1");
    // Both credit and debit entries exist at all.
    QVERIFY(session.count(entriesOf, QStringLiteral("C")) > 0);
    QVERIFY(session.count(entriesOf, QStringLiteral("D")) > 0);
}

void TstHostdb::entriesSpreadOverTheYear()
{
    Session session(m_path);
    const QDate first = smallOptions().firstDay;
    // Dates are stored as "YYYY-MM-DD 00:00:00" text, so ISO text compares in date order.
    const QString from = first.toString(Qt::ISODate) + QStringLiteral(" 00:00:00");
    const QString to = first.addYears(1).toString(Qt::ISODate) + QStringLiteral(" 00:00:00");
    // No entry may fall before the first day or carry a time other than midnight; each underscore
    // in the LIKE pattern matches one character.
    QCOMPARE(session.count(QStringLiteral("SELECT count(*) FROM tarco_fin__conta_corrente_agente"
                                          " WHERE data < ?1 OR data NOT LIKE '____-__-__ 00:00:00'"),
                           from),
             0);
    // No entry may fall on or after the same day one year later.
    QCOMPARE(
        session.count(QStringLiteral("SELECT count(*) FROM tarco_fin__conta_corrente_agente WHERE data >= ?1"), to), 0);
    // substr(data, 1, 7) is the "YYYY-MM" month, so twelve distinct values cover the year.
    QCOMPARE(session.count(QStringLiteral("SELECT count(DISTINCT substr(data, 1, 7))"
                                          " FROM tarco_fin__conta_corrente_agente")),
             12);
}

// --- routines --------------------------------------------------------------------

void TstHostdb::everyCatalogRoutineIsCallable()
{
    const platform::db::Catalog& catalog = platform::db::Catalog::instance();
    // The catalog must know every schema the routines live in.
    for (const char* schema : {"tarco", "tarco_fis", "tarco_ven", "tarco_fin", "tarco_rh"})
        QVERIFY2(catalog.isSchema(QString::fromLatin1(schema)), schema);

    Session session(m_path);
    for (const QString& routine : hostdb::routineNames()) {
        // The catalog is queried in upper case.
        QVERIFY2(catalog.isRoutine(routine.toUpper()), qPrintable(routine));
        // Prepared with one argument or none: one of them must exist.
        const QString name = hostdb::mangledName(routine);
        sqlite3_stmt* st = nullptr;
        bool found = false;
        for (const QString& call : {name + QStringLiteral("()"), name + QStringLiteral("(NULL)")}) {
            const QByteArray sql = (QStringLiteral("SELECT ") + call).toUtf8();
            // SQLite refuses to prepare a call to a registered function with the wrong number of
            // arguments, so one successful prepare shows the function exists with that arity.
            found = found || sqlite3_prepare_v2(session.db(), sql.constData(), -1, &st, nullptr) == SQLITE_OK;
            // After a failed prepare st is null, and finalizing null does nothing.
            sqlite3_finalize(st);
            st = nullptr;
        }
        QVERIFY2(found, qPrintable(name));
    }
}

void TstHostdb::currentCompanyIsPerSession()
{
    Session first(m_path);
    Session second(m_path);
    const QString get = QStringLiteral("SELECT tarco__pkg_tarco__get_empresa()");
    // A new session starts with no current company.
    QVERIFY(first.value(get).isNull());

    first.run(QStringLiteral("SELECT tarco__pkg_tarco__set_empresa(2)"));
    // The float 3.0 is stored as the company 3.
    second.run(QStringLiteral("SELECT tarco__pkg_tarco__set_empresa(3.0)"));
    // Each session keeps its own value: first sees 2 while second sees 3.
    QCOMPARE(first.value(get).toLongLong(), 2);
    QCOMPARE(second.value(get).toLongLong(), 3);
    QCOMPARE(first.count(QStringLiteral("SELECT count(*) FROM tarco_fis__empresa"
                                        " WHERE codigo_empresa = tarco__pkg_tarco__get_empresa()")),
             1);

    // Surrounding spaces are trimmed, so ' 1 ' sets company 1.
    first.run(QStringLiteral("SELECT tarco__pkg_tarco__set_empresa(' 1 ')"));
    QCOMPARE(first.value(get).toLongLong(), 1);
    // A text that is no number fails with ORA-06502 and leaves the previous company, 1, in place.
    QVERIFY(first.errorOf(QStringLiteral("SELECT tarco__pkg_tarco__set_empresa('x')")).contains("ORA-06502"));
    QCOMPARE(first.value(get).toLongLong(), 1);
    // NULL clears the company, and the other session's 3 is unaffected throughout.
    first.run(QStringLiteral("SELECT tarco__pkg_tarco__set_empresa(NULL)"));
    QVERIFY(first.value(get).isNull());
    QCOMPARE(second.value(get).toLongLong(), 3);
}

void TstHostdb::permissaoEmpresa_data()
{
    addPermissionRows();
}

void TstHostdb::permissaoEmpresa()
{
    QFETCH(QString, user);
    QFETCH(QVariant, company);
    QFETCH(int, expected);

    // An empty user logs nobody in.
    Session session(m_path, user);
    Statement st(session.db(), "SELECT tarco__permissao_empresa(?1)");
    // bindVariant passes the row's text, float or null as it is, so the routine's own conversion
    // is what the row tests.
    st.bindVariant(1, company);
    QVERIFY(st.step());
    QCOMPARE(st.int64(0), expected);
}

void TstHostdb::mensagemErro_data()
{
    addErrorMessageRows();
}

void TstHostdb::mensagemErro()
{
    QFETCH(QString, raw);
    QFETCH(QString, expected);

    Session session(m_path);
    Statement st(session.db(), "SELECT tarco__pkg_erro__mensagem_erro(?1)");
    st.bind(1, raw);
    QVERIFY(st.step());
    // A null expected value means SQL NULL; on failure the message shows the text actually
    // returned.
    if (expected.isNull())
        QVERIFY2(st.isNull(0), qPrintable(st.text(0)));
    else
        QCOMPARE(st.text(0), expected);
}

void TstHostdb::mensagemErroExplainsTheEnginesOwnErrors()
{
    // A file of its own, since this test holds a write lock on it further down.
    const QString path = freshDatabase(QStringLiteral("errors.db"));
    Session session(path);
    // A duplicate company key, a missing referenced region, a delete of rows that others
    // reference, and a NULL where one is not allowed.
    const QStringList failing = {
        QStringLiteral("INSERT INTO tarco_fis__empresa (codigo_empresa, razao_social) VALUES (1, 'X')"),
        QStringLiteral("INSERT INTO tarco_fin__regiao_usuario (sequencial_regiao_venda, usuario) VALUES (999, 'X')"),
        QStringLiteral("DELETE FROM tarco_fin__representante"),
        QStringLiteral("INSERT INTO tarco_fin__regiao_venda (sequencial_regiao_venda, nome) VALUES (999, NULL)"),
    };
    for (const QString& statement : failing) {
        const QString raw = session.errorOf(statement);
        QVERIFY2(!raw.isEmpty(), qPrintable(statement));
        // Each raw SQLite text must map to some message, whichever one it is.
        QVERIFY2(!session.value(QStringLiteral("SELECT tarco__pkg_erro__mensagem_erro(?1)"), raw).isNull(),
                 qPrintable(raw));
    }

    Session writer(path);
    Session blocked(path);
    // A zero busy timeout makes the blocked connection fail at once with "database is locked"
    // instead of waiting.
    sqlite3_busy_timeout(blocked.db(), 0);
    // BEGIN IMMEDIATE takes the write lock, so the other connection's DELETE cannot write.
    writer.run(QStringLiteral("BEGIN IMMEDIATE"));
    const QString raw = blocked.errorOf(QStringLiteral("DELETE FROM tarco__tarco_session"));
    // The lock is released before the raw text is checked, from a third connection.
    writer.run(QStringLiteral("ROLLBACK"));
    QCOMPARE(session.value(QStringLiteral("SELECT tarco__pkg_erro__mensagem_erro(?1)"), raw).toString(),
             kMessageLocked);
}

void TstHostdb::nlsParametersGoToTheSession()
{
    Session session(m_path);
    Session other(m_path);
    session.run(QStringLiteral("SELECT tarco__set_nls_parameters()"));
    // The routine sets the format on the calling connection only; the other connection has none.
    QCOMPARE(engine::sessionValue(session.db(), QStringLiteral("nls.date_format")).toString(),
             QStringLiteral("DD/MM/YYYY"));
    QVERIFY(engine::sessionValue(other.db(), QStringLiteral("nls.date_format")).isNull());
}

namespace {

// A bad posting of the given company (a debit account missing from its chart)
// and a good one of company 1. Returns their keys.
QPair<qint64, qint64> addPostings(const Session& session, int badCompany)
{
    // The next key is max + 1; on an empty table max is NULL and count turns it into 0.
    const qint64 next = session.count(QStringLiteral("SELECT max(sequencial_lancamento) + 1"
                                                     " FROM tarco_fis__lancamento_contabil"));
    Statement insert(session.db(), "INSERT INTO tarco_fis__lancamento_contabil (sequencial_lancamento,"
                                   " codigo_empresa, data, especie, documento, conta_debito, conta_credito, valor)"
                                   " VALUES (?1, ?2, '2024-03-01 00:00:00', 'NOTA FISCAL DE SAÍDA', ?3, ?4,"
                                   " '3.1.1.01', 100)");
    insert.bind(1, next).bind(2, badCompany).bind(3, "NF TESTE 1").bind(4, "9.9.9").run();
    insert.bind(1, next + 1).bind(2, 1).bind(3, "NF TESTE 2").bind(4, "1.1.2.01").run();
    return {next, next + 1};
}

QString situationOf(const Session& session, qint64 posting)
{
    // Situations seen in these tests: 'P' pending, 'I' listed as inconsistent, 'C' posted.
    return session
        .value(QStringLiteral("SELECT situacao FROM tarco_fis__lancamento_contabil WHERE sequencial_lancamento = ?1"),
               posting)
        .toString();
}

} // namespace

void TstHostdb::inconsistencyListingRecordsAndClears()
{
    const QString path = freshDatabase(QStringLiteral("inconsistencies.db"));
    // Two sessions of the same user, to show the listing belongs to the session.
    Session session(path, QStringLiteral("ADMIN"));
    Session other(path, QStringLiteral("ADMIN"));
    const auto [bad, good] = addPostings(session, 1);
    // The second call adds a bad posting of company 2 and another good one of company 1.
    const auto [otherCompanyBad, unused] = addPostings(session, 2);
    Q_UNUSED(unused);
    const QString listed =
        QStringLiteral("SELECT count(*) FROM tarco_fis__inconsistencia_contabilizacao WHERE chave = ?1");

    // With company 1 current the listing takes only company 1's postings.
    session.run(QStringLiteral("SELECT tarco__pkg_tarco__set_empresa(1)"));
    session.run(QStringLiteral("SELECT tarco_fis__pkg_inconsistencia_contabil__grava_inconsistencia()"));
    const qint64 rows = session.count(QStringLiteral("SELECT count(*) FROM tarco_fis__inconsistencia_contabilizacao"));
    // More than one row means the demo data's own bad postings are listed beside the added one.
    QVERIFY(rows > 1);
    QCOMPARE(session.count(QStringLiteral("SELECT count(*) FROM tarco_fis__inconsistencia_contabilizacao"
                                          " WHERE codigo_empresa <> 1")),
             0);
    QCOMPARE(session.count(listed, bad), 1);
    // The description names the missing account.
    QVERIFY(session
                .value(QStringLiteral("SELECT descricao_erro FROM tarco_fis__inconsistencia_contabilizacao"
                                      " WHERE chave = ?1"),
                       bad)
                .toString()
                .contains(QStringLiteral("9.9.9")));
    QCOMPARE(session.count(listed, good), 0);
    QCOMPARE(session.count(listed, otherCompanyBad), 0);
    // Some description is longer than the 250 characters the listing's grid shows.
    QVERIFY(session.count(QStringLiteral("SELECT max(length(descricao_erro))"
                                         " FROM tarco_fis__inconsistencia_contabilizacao"))
            > 250);
    // The listed postings are marked, and the listing is the session's own.
    QCOMPARE(situationOf(session, bad), QStringLiteral("I"));
    QCOMPARE(situationOf(session, good), QStringLiteral("P"));
    // The other session, same user and same file, sees none of these rows.
    QCOMPARE(other.count(QStringLiteral("SELECT count(*) FROM tarco_fis__inconsistencia_contabilizacao")), 0);

    // Recording again gives the same listing, not a second copy.
    session.run(QStringLiteral("SELECT tarco_fis__pkg_inconsistencia_contabil__grava_inconsistencia()"));
    // Recording again replaces the listing, so the row count stays the same.
    QCOMPARE(session.count(QStringLiteral("SELECT count(*) FROM tarco_fis__inconsistencia_contabilizacao")), rows);

    // Clearing turns every 'I' back to 'P' but leaves the listing rows, which a plain DELETE then
    // removes.
    session.run(QStringLiteral("SELECT tarco_fis__pkg_inconsistencia_contabil__zera_inconsistencia()"));
    QCOMPARE(situationOf(session, bad), QStringLiteral("P"));
    QCOMPARE(session.count(QStringLiteral("SELECT count(*) FROM tarco_fis__lancamento_contabil"
                                          " WHERE situacao = 'I'")),
             0);
    session.run(QStringLiteral("DELETE FROM tarco_fis__inconsistencia_contabilizacao"));
    QCOMPARE(session.count(QStringLiteral("SELECT count(*) FROM tarco_fis__inconsistencia_contabilizacao")), 0);
}

void TstHostdb::inconsistencyListingWithoutCompanyTakesAll()
{
    const QString path = freshDatabase(QStringLiteral("inconsistencies-all.db"));
    // No company is ever set on this session, so the listing takes all companies.
    Session session(path);
    const auto [bad, good] = addPostings(session, 2);
    Q_UNUSED(good);
    session.run(QStringLiteral("SELECT tarco_fis__pkg_inconsistencia_contabil__grava_inconsistencia()"));
    QVERIFY(session.count(QStringLiteral("SELECT count(DISTINCT codigo_empresa)"
                                         " FROM tarco_fis__inconsistencia_contabilizacao"))
            >= 2);
    QCOMPARE(session.count(QStringLiteral("SELECT count(*) FROM tarco_fis__inconsistencia_contabilizacao"
                                          " WHERE chave = ?1"),
                           bad),
             1);
}

void TstHostdb::contabilizaFailsWithTheMarker()
{
    const QString path = freshDatabase(QStringLiteral("posting.db"));
    Session session(path);
    const auto [bad, good] = addPostings(session, 1);
    const QString post = QStringLiteral("SELECT tarco_fis__pkg_contabil__contabiliza(%1)");

    // Posting the bad entry fails with a message holding CTB_ONLINE and leaves it pending.
    const QString error = session.errorOf(post.arg(bad));
    QVERIFY2(error.contains(QStringLiteral("CTB_ONLINE")), qPrintable(error));
    QCOMPARE(situationOf(session, bad), QStringLiteral("P"));

    // The good posting succeeds and becomes 'C'.
    QCOMPARE(session.errorOf(post.arg(good)), QString());
    QCOMPARE(situationOf(session, good), QStringLiteral("C"));
    QCOMPARE(session.errorOf(post.arg(good)), QString()); // posted already: nothing to do

    // A key with no posting fails with ORA-01403.
    QVERIFY(session.errorOf(post.arg(good + 1000)).contains(QStringLiteral("ORA-01403")));
}

// --- the billed-orders view ------------------------------------------------------

void TstHostdb::everyEntryJoinsOneBilledOrderTitle()
{
    Session session(m_path);
    const qint64 entries = session.count(QStringLiteral("SELECT count(*) FROM tarco_fin__conta_corrente_agente"));
    // The join matches on order, commission rate, releasing title, company and agent; its row
    // count must equal the number of entries.
    QCOMPARE(session.count(QStringLiteral("SELECT count(*) FROM tarco_fin__conta_corrente_agente c"
                                          "  JOIN tarco_ven__v_pedidos_faturados v"
                                          "    ON c.sequencial_pedido = v.sequencial_pedido"
                                          "   AND c.aliquota_comissao = v.comissao"
                                          "   AND c.sequencial_titulo_liberacao = v.sequencial_titulo_receber"
                                          "   AND c.codigo_empresa = v.codigo_empresa"
                                          "   AND c.codigo_representante = v.codigo_representante")),
             entries);
    // The received figures never exceed the billed ones.
    QCOMPARE(session.count(QStringLiteral("SELECT count(*) FROM tarco_ven__v_pedidos_faturados"
                                          " WHERE quantidade_recebido > quantidade_faturado"
                                          "    OR peso_recebido > peso_faturado OR quantidade_recebido < 0")),
             0);
    // At least one row is only partly received.
    QVERIFY(session.count(QStringLiteral("SELECT count(*) FROM tarco_ven__v_pedidos_faturados"
                                         " WHERE quantidade_recebido < quantidade_faturado"))
            > 0);
}

void TstHostdb::receivedFiguresFollowTheTitles()
{
    const QString path = freshDatabase(QStringLiteral("receipts.db"));
    Session session(path);
    // The lowest-numbered invoice that is partly paid.
    const qint64 invoice = session.count(QStringLiteral("SELECT min(sequencial_nota_fiscal) FROM tarco_ven__nota_fiscal"
                                                        " WHERE valor_recebido < valor_total AND valor_recebido > 0"));
    // Two booleans and the highest received quantity over the view rows of that invoice's order.
    const QString figures =
        QStringLiteral("SELECT max(quantidade_recebido) = max(quantidade_faturado),"
                       "       max(peso_recebido) = max(peso_faturado), max(quantidade_recebido)"
                       "  FROM tarco_ven__v_pedidos_faturados v"
                       "  JOIN tarco_ven__nota_fiscal nf ON nf.sequencial_pedido = v.sequencial_pedido"
                       " WHERE nf.sequencial_nota_fiscal = %1");
    // count reads only the first column: 0 means the received quantity is still below the billed
    // one.
    QCOMPARE(session.count(figures.arg(invoice)), 0);

    // Paying every title of the invoice in full must make the received figures equal the billed
    // ones.
    session.run(QStringLiteral("UPDATE tarco_fin__titulo_receber SET valor_recebido = valor"
                               " WHERE sequencial_nota_fiscal = %1")
                    .arg(invoice));
    // A Statement reads both boolean columns, which count cannot.
    Statement paid(session.db(), figures.arg(invoice).toUtf8().constData());
    QVERIFY(paid.step());
    QCOMPARE(paid.int64(0), 1);
    QCOMPARE(paid.int64(1), 1);

    // A paid title that released no commission can go; the invoice forgets its receipt.
    const qint64 title =
        session.count(QStringLiteral("SELECT min(sequencial_titulo_receber) FROM tarco_fin__titulo_receber t"
                                     " WHERE valor_recebido > 0 AND NOT EXISTS (SELECT 1"
                                     "   FROM tarco_fin__conta_corrente_agente c"
                                     "  WHERE c.sequencial_titulo_liberacao = t.sequencial_titulo_receber)"));
    const QString received = QStringLiteral("SELECT nf.valor_recebido FROM tarco_ven__nota_fiscal nf"
                                            "  JOIN tarco_fin__titulo_receber t"
                                            "    ON t.sequencial_nota_fiscal = nf.sequencial_nota_fiscal"
                                            " WHERE t.sequencial_titulo_receber = ?1");
    // The invoice's received value before the delete; after it the value must drop by exactly the
    // title's receipt, for example from 300 to 200 for a title that received 100.
    const double before = session.value(received, title).toDouble();
    const double paidOnTitle = session
                                   .value(QStringLiteral("SELECT valor_recebido FROM tarco_fin__titulo_receber"
                                                         " WHERE sequencial_titulo_receber = ?1"),
                                          title)
                                   .toDouble();
    const qint64 invoiceOfTitle = session.count(QStringLiteral("SELECT sequencial_nota_fiscal"
                                                               " FROM tarco_fin__titulo_receber"
                                                               " WHERE sequencial_titulo_receber = ?1"),
                                                title);
    // Guards against the lookup finding no such title, where both values would be 0.
    QVERIFY(title > 0 && paidOnTitle > 0);
    session.run(
        QStringLiteral("DELETE FROM tarco_fin__titulo_receber WHERE sequencial_titulo_receber = %1").arg(title));
    QCOMPARE(session
                 .value(QStringLiteral("SELECT valor_recebido FROM tarco_ven__nota_fiscal"
                                       " WHERE sequencial_nota_fiscal = ?1"),
                        invoiceOfTitle)
                 .toDouble(),
             before - paidOnTitle);
}

void TstHostdb::viewMatchesTeamTextAndRegionNumber_data()
{
    QTest::addColumn<int>("company");
    QTest::addColumn<QVariant>("code");
    QTest::addColumn<QString>("description");

    // The report binds a team code as text and a region number as a float.
    QTest::newRow("team mode, team '10'")
        << demo::kCompanyTeams << QVariant(QStringLiteral("10")) << QStringLiteral("EQUIPE FOOD SERVICE");
    QTest::newRow("lower-case r is team mode")
        << demo::kCompanyLowerCaseR << QVariant(QStringLiteral("1")) << QStringLiteral("EQUIPE VAREJO");
    QTest::newRow("region mode, region 2")
        << demo::kCompanyRegions << QVariant(2.0) << QStringLiteral("REGIÃO SUDESTE");
}

void TstHostdb::viewMatchesTeamTextAndRegionNumber()
{
    QFETCH(int, company);
    QFETCH(QVariant, code);
    QFETCH(QString, description);

    Session session(m_path);
    Statement st(session.db(), "SELECT count(*), count(DISTINCT descricao_equipe_venda), max(descricao_equipe_venda)"
                               "  FROM tarco_ven__v_pedidos_faturados"
                               " WHERE codigo_empresa = ?1 AND codigo_equipe_venda = ?2");
    // The company binds as an integer; the code as text or as a float, as the report sends it.
    st.bind(1, company).bindVariant(2, code);
    QVERIFY(st.step());
    // At least one row, and all of them under the single expected description.
    QVERIFY(st.int64(0) > 0);
    QCOMPARE(st.int64(1), 1);
    QCOMPARE(st.text(2), description);
}

void TstHostdb::singleLineAgentHasOneReportLine()
{
    Session session(m_path);
    // The agent's entries must map to exactly one distinct combination of team, commission rate
    // and price table.
    QCOMPARE(session.count(QStringLiteral("SELECT count(*) FROM (SELECT DISTINCT v.codigo_equipe_venda, v.comissao,"
                                          "       v.sequencial_tabela_preco"
                                          "  FROM tarco_fin__conta_corrente_agente c"
                                          "  JOIN tarco_ven__v_pedidos_faturados v"
                                          "    ON c.sequencial_pedido = v.sequencial_pedido"
                                          "   AND c.sequencial_titulo_liberacao = v.sequencial_titulo_receber"
                                          " WHERE v.codigo_representante = ?1)"),
                           demo::kAgentSingleLine),
             1);
}

// --- the same host database on the server ---------------------------------------

namespace {

namespace pg = platform::db::postgres;

// One session on the server's host database, acting for an application
// user (the administrator logs in; the session's USER is the given one).
class ServerSession {
public:
    explicit ServerSession(const QString& conninfo, const QString& user = QString()) : m_conn(pg::connect(conninfo))
    {
        // Without a user the session stays the administrator who connected.
        if (!user.isEmpty())
            pg::setSessionUser(m_conn.get(), user);
    }

    PGconn* conn() const { return m_conn.get(); }

    QString value(const QString& sql, const QStringList& parameters = {}) const
    {
        // Parameters travel as text; callers read a SQL NULL as a null QString.
        return pg::scalar(conn(), sql, parameters);
    }
    qint64 count(const QString& sql, const QStringList& parameters = {}) const
    {
        // A NULL or non-numeric text becomes 0.
        return value(sql, parameters).toLongLong();
    }
    void run(const QString& sql, const QStringList& parameters = {}) const { pg::query(conn(), sql, parameters); }
    QString errorOf(const QString& sql, const QStringList& parameters = {}) const
    {
        try {
            run(sql, parameters);
        } catch (const DbError& e) {
            return e.message();
        }
        return QString();
    }

private:
    pg::Connection m_conn;
};

// A value as both engines' rows compare: numbers by their shortest text.
QString canonical(const QVariant& value)
{
    // An invalid variant and a null one both read "<null>", so engines that report NULL
    // differently still agree.
    if (!value.isValid() || value.isNull())
        return QStringLiteral("<null>");
    switch (value.typeId()) {
    // Integers and doubles go through the shortest double text, so SQLite's 3 and the server's
    // numeric "3.00" both read "3", and 2.5 stays "2.5".
    case QMetaType::LongLong:
    case QMetaType::Double:
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QByteArray:
        // Blobs compare as hex.
        return QString::fromLatin1(value.toByteArray().toHex());
    default:
        return value.toString();
    }
}

// Every row of a table in both engines, in key order, as canonical text.
QStringList embeddedRows(sqlite3* db, const QString& table, QStringList& columns)
{
    // A dotted name becomes the embedded engine's name: tarco_fin.representante becomes
    // tarco_fin__representante.
    const QString embeddedName = QString(table).replace(QLatin1Char('.'), QLatin1String("__"));
    // Ordering by the first two columns gives both engines the same row order for the comparison.
    const QByteArray sql = QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2").arg(embeddedName).toUtf8();
    Statement rows(db, sql.constData());
    // The column names are passed back so serverRows selects the same columns in the same order.
    columns.clear();
    for (int c = 0; c < rows.columnCount(); ++c)
        columns << rows.columnName(c);
    QStringList result;
    while (rows.step()) {
        QStringList line;
        for (int c = 0; c < rows.columnCount(); ++c)
            line << canonical(rows.value(c));
        result << line.join(QLatin1Char('|'));
    }
    return result;
}

QStringList serverRows(PGconn* conn, const QString& table, const QStringList& columns)
{
    // The server selects the embedded engine's column list, in the same order.
    const pg::Result rows = pg::query(conn, QStringLiteral("SELECT %1 FROM %2 ORDER BY 1, 2")
                                                .arg(columns.join(QStringLiteral(", ")), table));
    QStringList result;
    for (int row = 0; row < PQntuples(rows.get()); ++row) {
        QStringList line;
        for (int c = 0; c < PQnfields(rows.get()); ++c) {
            QVariant value;
            if (!PQgetisnull(rows.get(), row, c)) {
                const QByteArray text(PQgetvalue(rows.get(), row, c), PQgetlength(rows.get(), row, c));
                const Oid type = PQftype(rows.get(), c);
                // Numeric columns become doubles, so canonical gives them the same text as
                // SQLite's numbers.
                if (type == 1700) { // numeric
                    value = text.toDouble();
                } else if (type == 17) { // bytea
                    // Results come back in text format, so bytea arrives escaped; PQunescapeBytea
                    // gives the raw bytes in memory freed with PQfreemem.
                    size_t length = 0;
                    const auto* escaped = reinterpret_cast<const unsigned char*>(text.constData());
                    unsigned char* raw = PQunescapeBytea(escaped, &length);
                    value = QByteArray(reinterpret_cast<const char*>(raw), qsizetype(length));
                    PQfreemem(raw);
                } else {
                    // Every other type is compared by its text.
                    value = QString::fromUtf8(text);
                }
            }
            line << canonical(value);
        }
        result << line.join(QLatin1Char('|'));
    }
    return result;
}

} // namespace

// The same checks against PostgreSQL, skipped when no server is configured.
class TstHostdbServer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void sameSeedGivesTheEmbeddedEnginesContent();
    void refusesToOverwriteUnlessAsked();
    void rolesAreCreated();
    void everyCatalogRoutineIsCallable();
    void currentCompanyIsPerSession();
    void permissaoEmpresa_data();
    void permissaoEmpresa();
    void mensagemErro_data();
    void mensagemErro();
    void mensagemErroExplainsTheServersOwnErrors();
    void nlsParametersGoToTheSession();
    void sessionRowsArePrivateToTheSession();
    void roleNeedsItsPassword();
    void libraryLogsInByItself();
    void inconsistencyListingRecordsAndClearsPerSession();
    void contabilizaFailsWithTheMarker();
    void everyEntryJoinsOneBilledOrderTitle();
    void receivedFiguresFollowTheTitles();
    void viewMatchesTeamTextAndRegionNumber_data();
    void viewMatchesTeamTextAndRegionNumber();

private:
    // Holds the embedded file compared with the server's content.
    QTemporaryDir m_dir;
    std::unique_ptr<pgtest::TestDatabase> m_shared; // read only
    std::unique_ptr<pgtest::TestDatabase> m_writable; // a fresh copy for the tests that change data
};

namespace {

hostdb::DemoOptions serverOptions(quint32 seed = 7)
{
    hostdb::DemoOptions options = smallOptions(seed);
    options.setLoginPasswords = false; // the cluster's roles are shared with other tests
    return options;
}

} // namespace

void TstHostdbServer::initTestCase()
{
    // Skips the whole class when no server is configured.
    VEN111_SKIP_WITHOUT_SERVER();
    QVERIFY(m_dir.isValid());
    hostdb::install();
    // Both databases get the same options, so the writable one starts as a copy of the shared one.
    m_shared = std::make_unique<pgtest::TestDatabase>(QStringLiteral("host"));
    hostdb::postgres::createDatabase(m_shared->conninfo(), serverOptions());
    m_writable = std::make_unique<pgtest::TestDatabase>(QStringLiteral("host_w"));
    hostdb::postgres::createDatabase(m_writable->conninfo(), serverOptions());
}

void TstHostdbServer::sameSeedGivesTheEmbeddedEnginesContent()
{
    const QString path = m_dir.filePath(QStringLiteral("same.db"));
    // Built with the server's options, so the embedded file should hold exactly what the server
    // holds.
    hostdb::createDatabase(path, serverOptions());
    const hostdb::Connection embedded = hostdb::openConnection(path, false);
    const ServerSession server(m_shared->conninfo());
    for (const char* table : {"tarco_fis.empresa", "tarco.entidade", "tarco.usuario_empresa", "tarco_fis.plano_conta",
                              "tarco_fis.lancamento_contabil", "tarco_rh.funcionario", "tarco_fin.regiao_venda",
                              "tarco_fin.regiao_usuario", "tarco_fin.representante", "tarco_fin.regiao_representante",
                              "tarco_fin.especie_comissao", "tarco_ven.parametros", "tarco_ven.equipe_venda",
                              "tarco_ven.equipe_venda_usuario", "tarco_ven.equipe_venda_membro",
                              "tarco_ven.tabela_preco", "tarco_ven.pedido", "tarco_ven.nota_fiscal",
                              "tarco_fin.titulo_receber", "tarco_fin.conta_corrente_agente"}) {
        QStringList columns;
        const QStringList expected = embeddedRows(embedded.get(), QString::fromLatin1(table), columns);
        // An empty table would make the comparison pass without comparing anything.
        QVERIFY2(!expected.isEmpty(), table);
        const QStringList actual = serverRows(server.conn(), QString::fromLatin1(table), columns);
        // Counts first; then each row, with both texts in the failure message.
        QCOMPARE(actual.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i)
            QVERIFY2(actual[i] == expected[i],
                     qPrintable(QStringLiteral("%1: %2 <> %3").arg(table, actual[i], expected[i])));
    }
    // A view the report reads gives the same rows too.
    QStringList columns;
    // The view is compared on two columns; the embedded rows supply their first and third fields,
    // which the embedded view holds as id_entidade and razao_social.
    QCOMPARE(serverRows(server.conn(), QStringLiteral("tarco_ven.v_entidade"), {QStringLiteral("id_entidade"),
                                                                                QStringLiteral("razao_social")}),
             [&] {
                 const QStringList rows = embeddedRows(embedded.get(), QStringLiteral("tarco_ven.v_entidade"), columns);
                 QStringList firstTwo;
                 for (const QString& row : rows) {
                     const QStringList parts = row.split(QLatin1Char('|'));
                     firstTwo << parts[0] + QLatin1Char('|') + parts[2];
                 }
                 return firstTwo;
             }());
}

void TstHostdbServer::refusesToOverwriteUnlessAsked()
{
    const ServerSession before(m_writable->conninfo());
    const qint64 entries = before.count(QStringLiteral("SELECT count(*) FROM tarco_fin.conta_corrente_agente"));
    // A second creation without overwrite throws and leaves the entries as they were.
    QVERIFY_THROWS_EXCEPTION(DbError, hostdb::postgres::createDatabase(m_writable->conninfo(), serverOptions(99)));
    QCOMPARE(before.count(QStringLiteral("SELECT count(*) FROM tarco_fin.conta_corrente_agente")), entries);

    hostdb::DemoOptions replace = serverOptions();
    replace.overwrite = true;
    // Overwriting with 500 entries shows the database really was rebuilt.
    replace.commissionEntries = 500;
    hostdb::postgres::createDatabase(m_writable->conninfo(), replace);
    const ServerSession after(m_writable->conninfo());
    QCOMPARE(after.count(QStringLiteral("SELECT count(*) FROM tarco_fin.conta_corrente_agente")), 500);
    // Rebuilt once more with the usual options, so the later tests that use the writable database
    // find the usual content.
    replace.commissionEntries = smallOptions().commissionEntries;
    hostdb::postgres::createDatabase(m_writable->conninfo(), replace);
}

void TstHostdbServer::rolesAreCreated()
{
    const ServerSession session(m_shared->conninfo());
    // tarco_user is a role that cannot log in; each demo user is a login role that is a member of
    // it.
    QCOMPARE(session.count(QStringLiteral("SELECT count(*) FROM pg_roles"
                                          " WHERE rolname = 'tarco_user' AND NOT rolcanlogin")),
             1);
    for (const QString& user : demo::userNames()) {
        QVERIFY2(session.count(QStringLiteral("SELECT count(*) FROM pg_roles r WHERE r.rolname = $1 AND r.rolcanlogin"
                                              " AND pg_has_role(r.oid, 'tarco_user', 'MEMBER')"),
                               {platform::db::postgres::roleName(user)})
                     == 1,
                 qPrintable(user));
    }
}

void TstHostdbServer::everyCatalogRoutineIsCallable()
{
    const ServerSession session(m_shared->conninfo());
    for (const QString& routine : hostdb::routineNames()) {
        const QStringList parts = routine.split(QLatin1Char('.'));
        // The first part is the schema and the rest joins with "__": tarco.pkg_tarco.get_empresa
        // becomes tarco.pkg_tarco__get_empresa, the name currentCompanyIsPerSession calls.
        const QString name = parts.front() + QLatin1Char('.') + parts.mid(1).join(QStringLiteral("__"));
        // Exactly one function of that name with at most one argument must exist.
        QVERIFY2(session.count(QStringLiteral("SELECT count(*) FROM pg_proc p"
                                              "  JOIN pg_namespace n ON n.oid = p.pronamespace"
                                              " WHERE n.nspname || '.' || p.proname = $1 AND p.pronargs <= 1"),
                               {name})
                     == 1,
                 qPrintable(name));
    }
}

void TstHostdbServer::currentCompanyIsPerSession()
{
    const ServerSession first(m_shared->conninfo());
    const ServerSession second(m_shared->conninfo());
    const QString get = QStringLiteral("SELECT tarco.pkg_tarco__get_empresa()");
    QVERIFY(first.value(get).isNull());

    first.run(QStringLiteral("SELECT tarco.pkg_tarco__set_empresa(2)"));
    second.run(QStringLiteral("SELECT tarco.pkg_tarco__set_empresa(3.0)"));
    // The server returns text, so the 3.0 sent by the second session reads back as "3".
    QCOMPARE(first.value(get), QStringLiteral("2"));
    QCOMPARE(second.value(get), QStringLiteral("3"));
    QCOMPARE(first.count(QStringLiteral("SELECT count(*) FROM tarco_fis.empresa"
                                        " WHERE codigo_empresa = tarco.pkg_tarco__get_empresa()")),
             1);

    first.run(QStringLiteral("SELECT tarco.pkg_tarco__set_empresa($1)"), {QStringLiteral(" 1 ")});
    QCOMPARE(first.value(get), QStringLiteral("1"));
    // A non-numeric text must fail; unlike the embedded test, no error code is checked.
    QVERIFY(!first.errorOf(QStringLiteral("SELECT tarco.pkg_tarco__set_empresa($1)"), {QStringLiteral("x")}).isEmpty());
    QCOMPARE(first.value(get), QStringLiteral("1"));
    first.run(QStringLiteral("SELECT tarco.pkg_tarco__set_empresa(NULL)"));
    QVERIFY(first.value(get).isNull());
    QCOMPARE(second.value(get), QStringLiteral("3"));
}

void TstHostdbServer::permissaoEmpresa_data()
{
    addPermissionRows();
}

void TstHostdbServer::permissaoEmpresa()
{
    QFETCH(QString, user);
    QFETCH(QVariant, company);
    QFETCH(int, expected);
    // An empty user would leave the session as the administrator who connected, so the nobody row
    // uses the name NINGUEM, which must get 0.
    const ServerSession session(m_shared->conninfo(), user.isEmpty() ? QStringLiteral("NINGUEM") : user);
    // A null company goes as a null parameter; a float goes as QString::number's text, so 2.0 is
    // sent as "2".
    QString code = company.isNull() ? QString() : company.toString();
    if (company.typeId() == QMetaType::Double)
        code = QString::number(company.toDouble());
    QCOMPARE(session.count(QStringLiteral("SELECT tarco.permissao_empresa($1)"), {code}), expected);
}

void TstHostdbServer::mensagemErro_data()
{
    addErrorMessageRows();
    // The server's own error texts are added to the shared rows.
    const QString unique = QStringLiteral("Registro já cadastrado: já existe um registro com esta identificação");
    QTest::newRow("server unique") << "duplicate key value violates unique constraint \"pedido_pkey\""
                                   << unique + QStringLiteral(" (PEDIDO_PKEY).");
    QTest::newRow("server parent key")
        << "insert or update on table \"pedido\" violates foreign key constraint \"pedido_codigo_empresa_fkey\""
        << QStringLiteral("Registro relacionado não cadastrado: informe um código que exista no cadastro"
                          " (PEDIDO_CODIGO_EMPRESA_FKEY).");
    QTest::newRow("server child record")
        << "update or delete on table \"empresa\" violates foreign key constraint \"pedido_codigo_empresa_fkey\" on"
           " table \"pedido\""
        << QStringLiteral("Este registro não pode ser excluído ou alterado porque há outros registros que"
                          " dependem dele (PEDIDO_CODIGO_EMPRESA_FKEY).");
    // The column and relation of the not-null error give PEDIDO.DATA_PEDIDO.
    QTest::newRow("server not null") << "null value in column \"data_pedido\" of relation \"pedido\" violates not-null"
                                        " constraint"
                                     << QStringLiteral("Campo obrigatório não informado (PEDIDO.DATA_PEDIDO).");
    QTest::newRow("server lock") << "could not obtain lock on row in relation \"pedido\"" << kMessageLocked;
    QTest::newRow("server deadlock") << "deadlock detected" << kMessageLocked;
    QTest::newRow("server gone") << "server closed the connection unexpectedly\n\tThis probably means the server"
                                    " terminated abnormally"
                                 << kMessageConnection;
    QTest::newRow("server down") << "connection to server on socket \"/tmp/.s.PGSQL.5432\" failed: No such file or"
                                    " directory"
                                 << kMessageConnection;
    QTest::newRow("server no table") << "relation \"tarco_ven.v_pedidos_faturados\" does not exist"
                                     << QStringLiteral("Tabela ou visão não encontrada no banco de dados"
                                                       " (TARCO_VEN.V_PEDIDOS_FATURADOS). Procure o suporte.");
    QTest::newRow("unknown server error") << "column \"x\" does not exist" << QString();
}

void TstHostdbServer::mensagemErro()
{
    QFETCH(QString, raw);
    QFETCH(QString, expected);
    const ServerSession session(m_shared->conninfo());
    // The empty raw text is sent as a null QString; its row expects NULL back.
    const QStringList values{raw.isEmpty() ? QString() : raw};
    const QString actual = session.value(QStringLiteral("SELECT tarco.pkg_erro__mensagem_erro($1)"), values);
    if (expected.isNull())
        QVERIFY2(actual.isNull(), qPrintable(actual));
    else
        QCOMPARE(actual, expected);
}

void TstHostdbServer::mensagemErroExplainsTheServersOwnErrors()
{
    const ServerSession session(m_writable->conninfo());
    // The same four failing statements as on the embedded engine.
    const QStringList failing = {
        QStringLiteral("INSERT INTO tarco_fis.empresa (codigo_empresa, razao_social) VALUES (1, 'X')"),
        QStringLiteral("INSERT INTO tarco_fin.regiao_usuario (sequencial_regiao_venda, usuario) VALUES (999, 'X')"),
        QStringLiteral("DELETE FROM tarco_fin.representante"),
        QStringLiteral("INSERT INTO tarco_fin.regiao_venda (sequencial_regiao_venda, nome) VALUES (999, NULL)"),
    };
    const QString explain = QStringLiteral("SELECT tarco.pkg_erro__mensagem_erro($1)");
    for (const QString& statement : failing) {
        const QString raw = session.errorOf(statement);
        QVERIFY2(!raw.isEmpty(), qPrintable(statement));
        QVERIFY2(!session.value(explain, {raw}).isNull(), qPrintable(raw));
    }

    const ServerSession writer(m_writable->conninfo());
    writer.run(QStringLiteral("BEGIN"));
    // The writer locks company 1's row inside an open transaction.
    writer.run(QStringLiteral("SELECT 1 FROM tarco_fis.empresa WHERE codigo_empresa = 1 FOR UPDATE"));
    // NOWAIT makes the second session fail at once instead of waiting for the lock.
    const QString raw =
        session.errorOf(QStringLiteral("SELECT 1 FROM tarco_fis.empresa WHERE codigo_empresa = 1 FOR UPDATE NOWAIT"));
    // The lock is released before the raw text is explained.
    writer.run(QStringLiteral("ROLLBACK"));
    QCOMPARE(session.value(explain, {raw}), kMessageLocked);
}

void TstHostdbServer::nlsParametersGoToTheSession()
{
    const ServerSession session(m_shared->conninfo());
    const ServerSession other(m_shared->conninfo());
    session.run(QStringLiteral("SELECT tarco.set_nls_parameters()"));
    const QString format = QStringLiteral("SELECT current_setting('nls.date_format', true)");
    QCOMPARE(session.value(format), QStringLiteral("DD/MM/YYYY"));
    // current_setting with missing_ok true gives no value in the other session, read here as an
    // empty text.
    QVERIFY(other.value(format).isEmpty());
}

// The hand-off rows are the session's own: another user's host on the same
// server never reads or deletes them.
void TstHostdbServer::sessionRowsArePrivateToTheSession()
{
    const ServerSession mine(m_writable->conninfo());
    const ServerSession theirs(m_writable->conninfo());
    const QString insert =
        QStringLiteral("INSERT INTO tarco.tarco_session (name, c_value, n_value) VALUES ($1, $2, 1)");
    // Both sessions insert the same name with different values.
    mine.run(insert, {QStringLiteral("*BDE*USER NAME"), QStringLiteral("VENDAS")});
    theirs.run(insert, {QStringLiteral("*BDE*USER NAME"), QStringLiteral("ADMIN")});
    const QString read =
        QStringLiteral("SELECT string_agg(c_value, ',') FROM tarco.tarco_session WHERE name LIKE '*BDE*%'");
    QCOMPARE(mine.value(read), QStringLiteral("VENDAS"));
    // Deleting in one session removes only its own row; the other session still reads its value.
    mine.run(QStringLiteral("DELETE FROM tarco.tarco_session WHERE name LIKE '*BDE*%'"));
    QVERIFY(mine.value(read).isNull());
    QCOMPARE(theirs.value(read), QStringLiteral("ADMIN"));
    // The other row is removed too, since the writable database is shared by later tests.
    theirs.run(QStringLiteral("DELETE FROM tarco.tarco_session"));
}

void TstHostdbServer::roleNeedsItsPassword()
{
    const ServerSession session(m_shared->conninfo());
    // Database creation is expected to have stored the role password in the deployment settings.
    const QString password =
        platform::DeploymentSettings::value(platform::DeploymentSettings::rolePasswordKey());
    QVERIFY(!password.isEmpty());
    const QString setRole = QStringLiteral("SELECT ora_set_role($1, $2)");
    const QString wrong = QStringLiteral("SENHAERRADA0000000000000000000");
    const QString refused = session.errorOf(setRole, {QStringLiteral("TARCO_USER"), wrong});
    // The refusal carries ORA-01979 and never the password that was tried.
    QVERIFY2(refused.contains(QStringLiteral("ORA-01979")), qPrintable(refused));
    QVERIFY(!refused.contains(wrong));
    // A null password is refused too, and after both refusals the session is still the
    // administrator.
    QVERIFY(!session.errorOf(setRole, {QStringLiteral("TARCO_USER"), QString()}).isEmpty());
    QCOMPARE(session.value(QStringLiteral("SELECT current_user")), pgtest::adminUser());

    // With the right password the session becomes tarco_user.
    session.run(setRole, {QStringLiteral("TARCO_USER"), password});
    QCOMPARE(session.value(QStringLiteral("SELECT current_user")), QStringLiteral("tarco_user"));
    // The role reaches the host's tables and routines, not the rows behind
    // the session-private views.
    QVERIFY(session.count(QStringLiteral("SELECT count(*) FROM tarco_fin.conta_corrente_agente")) > 0);
    QVERIFY(session.errorOf(QStringLiteral("SELECT tarco.pkg_tarco__set_empresa(1)")).isEmpty());
    // Querying tarco_session_dados as tarco_user fails, and tarco_session shows no rows.
    QVERIFY(!session.errorOf(QStringLiteral("SELECT count(*) FROM tarco.tarco_session_dados")).isEmpty());
    QCOMPARE(session.count(QStringLiteral("SELECT count(*) FROM tarco.tarco_session")), 0);
}

// The library's own log-in on the server, as its data module does it: the
// password from the deployment settings (the hand-off carries none), then
// the role with its password, the NLS settings and the default company.
void TstHostdbServer::libraryLogsInByItself()
{
    using platform::db::Database;
    using platform::db::Query;
    // A name of its own, since the cluster's roles outlive this database.
    const QString role = pgtest::uniqueName(QStringLiteral("ven111_self"));
    const QString password = QStringLiteral("Senha-Do-Teste-123");
    const ServerSession admin(m_writable->conninfo());
    admin.run(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2' IN ROLE tarco_user").arg(role, password));
    // The guard drops the role on every exit, including the early return of a failed check; DROP
    // OWNED comes first because PostgreSQL refuses to drop a role that still owns objects or holds
    // privileges.
    const auto dropRole = qScopeGuard([&] {
        admin.run(QStringLiteral("DROP OWNED BY %1").arg(role));
        admin.run(QStringLiteral("DROP ROLE %1").arg(role));
    });
    // The role may work with company 1, so permissao_empresa(1) gives 1.
    admin.run(QStringLiteral("INSERT INTO tarco.usuario_empresa (username, codigo_empresa) VALUES (upper($1), 1)"),
              {role});

    const QString settings = platform::DeploymentSettings::filePath();
    const QString rolePassword = platform::DeploymentSettings::value(platform::DeploymentSettings::rolePasswordKey());
    // The login password is written into the settings file for the library to read, and removed at
    // the end of the test.
    QSettings(settings, QSettings::IniFormat).setValue(QStringLiteral("database/password"), password);
    Database db;
    db.setAliasName(QStringLiteral("Data_Base"));
    // The parameters name the driver, the server, the upper-cased user and a default company of 2.
    db.setParams({QStringLiteral("DRIVER=POSTGRESQL"), QStringLiteral("SERVER NAME=") + m_writable->serverName(),
                  QStringLiteral("USER NAME=") + role.toUpper(), QStringLiteral("DEFAULT COMPANY=2")});
    // Captured by reference, so changing it later affects the next log-in.
    QString rolePasswordInUse = rolePassword;
    // After each connect the library's session runs the role, the NLS settings and the company, in
    // that order, through ordinary queries.
    db.afterConnect = [&](Database&) {
        Query query;
        query.setSqlText(QStringLiteral("SET ROLE TARCO_USER IDENTIFIED BY ") + rolePasswordInUse);
        query.execSql();
        query.setSqlText(QStringLiteral("BEGIN TARCO.SET_NLS_PARAMETERS; END;"));
        query.execSql();
        query.setSqlText(QStringLiteral("BEGIN TARCO.PKG_TARCO.SET_EMPRESA(:empresa); END;"));
        // The company goes as a float, as the library's callers send it.
        query.paramByName(QStringLiteral("empresa")).setAsFloat(2);
        query.execSql();
    };

    Query query;
    query.setSqlText(QStringLiteral("select user u, current_user r, TARCO.PKG_TARCO.GET_EMPRESA e,"
                                    " tarco.permissao_empresa(1) p, current_setting('nls.date_format') f from dual"));
    query.open();
    // Opening the query opened the database by itself.
    QCOMPARE(db.state(), Database::State::SelfOpened);
    // USER is the upper-cased login role while current_user is tarco_user after SET ROLE; the
    // company is 2, permission on company 1 is 1 and the date format is set.
    QCOMPARE(query.fieldByName(QStringLiteral("U")).asString(), role.toUpper());
    QCOMPARE(query.fieldByName(QStringLiteral("R")).asString(), QStringLiteral("tarco_user"));
    QCOMPARE(query.fieldByName(QStringLiteral("E")).asInteger(), 2);
    QCOMPARE(query.fieldByName(QStringLiteral("P")).asInteger(), 1);
    QCOMPARE(query.fieldByName(QStringLiteral("F")).asString(), QStringLiteral("DD/MM/YYYY"));
    // Closing forces the next open to log in again, this time with the wrong role password.
    db.close();

    // A wrong role password fails the query that logged in, without showing
    // it; the session stays open.
    rolePasswordInUse = QStringLiteral("SENHAERRADA0000000000000000000");
    try {
        query.open();
        QFAIL("a wrong role password was accepted");
    } catch (const DbError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("ORA-01979")), qPrintable(e.message()));
        QVERIFY(!e.message().contains(rolePasswordInUse));
    }
    // The failure leaves the database open.
    QCOMPARE(db.state(), Database::State::SelfOpened);
    db.close();
    QSettings(settings, QSettings::IniFormat).remove(QStringLiteral("database/password"));
}

void TstHostdbServer::inconsistencyListingRecordsAndClearsPerSession()
{
    const ServerSession session(m_writable->conninfo(), QStringLiteral("ADMIN"));
    const ServerSession other(m_writable->conninfo(), QStringLiteral("ADMIN"));
    const qint64 bad =
        session.count(QStringLiteral("SELECT max(sequencial_lancamento) + 1 FROM tarco_fis.lancamento_contabil"));
    const QString insert = QStringLiteral(
        "INSERT INTO tarco_fis.lancamento_contabil (sequencial_lancamento, codigo_empresa, data, especie, documento,"
        " conta_debito, conta_credito, valor) VALUES ($1, $2, '2024-03-01 00:00:00', 'NOTA FISCAL DE SAÍDA', 'NF',"
        " $3, '3.1.1.01', 100)");
    // A bad posting of company 1, a good one of company 1, and a bad one of company 2.
    session.run(insert, {QString::number(bad), QStringLiteral("1"), QStringLiteral("9.9.9")});
    session.run(insert, {QString::number(bad + 1), QStringLiteral("1"), QStringLiteral("1.1.2.01")});
    session.run(insert, {QString::number(bad + 2), QStringLiteral("2"), QStringLiteral("9.9.9")});
    const QString listed =
        QStringLiteral("SELECT count(*) FROM tarco_fis.inconsistencia_contabilizacao WHERE chave = $1");
    const QString situation =
        QStringLiteral("SELECT situacao FROM tarco_fis.lancamento_contabil WHERE sequencial_lancamento = $1");

    // With company 1 current only company 1's postings are listed.
    session.run(QStringLiteral("SELECT tarco.pkg_tarco__set_empresa(1)"));
    session.run(QStringLiteral("SELECT tarco_fis.pkg_inconsistencia_contabil__grava_inconsistencia()"));
    const qint64 rows = session.count(QStringLiteral("SELECT count(*) FROM tarco_fis.inconsistencia_contabilizacao"));
    QVERIFY(rows > 1);
    QCOMPARE(session.count(QStringLiteral("SELECT count(*) FROM tarco_fis.inconsistencia_contabilizacao"
                                          " WHERE codigo_empresa <> 1")),
             0);
    QCOMPARE(session.count(listed, {QString::number(bad)}), 1);
    QVERIFY(session.value(QStringLiteral("SELECT descricao_erro FROM tarco_fis.inconsistencia_contabilizacao"
                                         " WHERE chave = $1"),
                          {QString::number(bad)})
                .contains(QStringLiteral("9.9.9")));
    QCOMPARE(session.count(listed, {QString::number(bad + 1)}), 0);
    QCOMPARE(session.count(listed, {QString::number(bad + 2)}), 0);
    QCOMPARE(session.value(situation, {QString::number(bad)}), QStringLiteral("I"));
    QCOMPARE(session.value(situation, {QString::number(bad + 1)}), QStringLiteral("P"));
    // The listing is the session's own.
    QCOMPARE(other.count(QStringLiteral("SELECT count(*) FROM tarco_fis.inconsistencia_contabilizacao")), 0);

    // Recording again keeps the same count.
    session.run(QStringLiteral("SELECT tarco_fis.pkg_inconsistencia_contabil__grava_inconsistencia()"));
    QCOMPARE(session.count(QStringLiteral("SELECT count(*) FROM tarco_fis.inconsistencia_contabilizacao")), rows);

    session.run(QStringLiteral("SELECT tarco_fis.pkg_inconsistencia_contabil__zera_inconsistencia()"));
    QCOMPARE(session.value(situation, {QString::number(bad)}), QStringLiteral("P"));
    session.run(QStringLiteral("DELETE FROM tarco_fis.inconsistencia_contabilizacao"));
    QCOMPARE(session.count(QStringLiteral("SELECT count(*) FROM tarco_fis.inconsistencia_contabilizacao")), 0);

    // Without a current company every company's postings are listed.
    other.run(QStringLiteral("SELECT tarco_fis.pkg_inconsistencia_contabil__grava_inconsistencia()"));
    QVERIFY(other.count(QStringLiteral("SELECT count(DISTINCT codigo_empresa)"
                                       "  FROM tarco_fis.inconsistencia_contabilizacao"))
            >= 2);
    // Clearing restores the postings to 'P' for the later tests on the writable database.
    other.run(QStringLiteral("SELECT tarco_fis.pkg_inconsistencia_contabil__zera_inconsistencia()"));
}

void TstHostdbServer::contabilizaFailsWithTheMarker()
{
    const ServerSession session(m_writable->conninfo());
    const qint64 bad = session.count(QStringLiteral("SELECT min(sequencial_lancamento)"
                                                    "  FROM tarco_fis.lancamento_contabil"
                                                    " WHERE conta_debito = '1.1.2.99' AND situacao = 'P'"));
    // The good one is the lowest pending posting absent from the inconsistency view.
    const qint64 good = session.count(QStringLiteral(
        "SELECT min(l.sequencial_lancamento) FROM tarco_fis.lancamento_contabil l WHERE l.situacao = 'P'"
        " AND NOT EXISTS (SELECT 1 FROM tarco_fis.v_inconsistencia_lancamento v"
        "                  WHERE v.sequencial_lancamento = l.sequencial_lancamento)"));
    QVERIFY(bad > 0 && good > 0);
    const QString post = QStringLiteral("SELECT tarco_fis.pkg_contabil__contabiliza($1)");
    const QString situation =
        QStringLiteral("SELECT situacao FROM tarco_fis.lancamento_contabil WHERE sequencial_lancamento = $1");

    const QString error = session.errorOf(post, {QString::number(bad)});
    QVERIFY2(error.contains(QStringLiteral("CTB_ONLINE")), qPrintable(error));
    // The error starts with the application code ORA-20100.
    QVERIFY2(error.startsWith(QStringLiteral("ORA-20100")), qPrintable(error));
    QCOMPARE(session.value(situation, {QString::number(bad)}), QStringLiteral("P"));

    QCOMPARE(session.errorOf(post, {QString::number(good)}), QString());
    QCOMPARE(session.value(situation, {QString::number(good)}), QStringLiteral("C"));
    // Posting an already posted entry again is no error.
    QCOMPARE(session.errorOf(post, {QString::number(good)}), QString());
    // A key far past the last posting fails with ORA-01403.
    QVERIFY(session.errorOf(post, {QString::number(good + 100000)}).contains(QStringLiteral("ORA-01403")));
}

void TstHostdbServer::everyEntryJoinsOneBilledOrderTitle()
{
    const ServerSession session(m_shared->conninfo());
    const qint64 entries = session.count(QStringLiteral("SELECT count(*) FROM tarco_fin.conta_corrente_agente"));
    QCOMPARE(session.count(QStringLiteral("SELECT count(*) FROM tarco_fin.conta_corrente_agente c"
                                          "  JOIN tarco_ven.v_pedidos_faturados v"
                                          "    ON c.sequencial_pedido = v.sequencial_pedido"
                                          "   AND c.aliquota_comissao = v.comissao"
                                          "   AND c.sequencial_titulo_liberacao = v.sequencial_titulo_receber"
                                          "   AND c.codigo_empresa = v.codigo_empresa"
                                          "   AND c.codigo_representante = v.codigo_representante")),
             entries);
    QCOMPARE(session.count(QStringLiteral("SELECT count(*) FROM tarco_ven.v_pedidos_faturados"
                                          " WHERE quantidade_recebido > quantidade_faturado"
                                          "    OR peso_recebido > peso_faturado OR quantidade_recebido < 0")),
             0);
}

void TstHostdbServer::receivedFiguresFollowTheTitles()
{
    const ServerSession session(m_writable->conninfo());
    // The partly paid invoice's key is kept as text for the parameters.
    const QString invoice = session.value(QStringLiteral("SELECT min(sequencial_nota_fiscal) FROM tarco_ven.nota_fiscal"
                                                         " WHERE valor_recebido < valor_total AND valor_recebido > 0"));
    const QString received =
        QStringLiteral("SELECT valor_recebido = valor_total FROM tarco_ven.nota_fiscal"
                       " WHERE sequencial_nota_fiscal = $1");
    // libpq gives booleans as "t" and "f".
    QCOMPARE(session.value(received, {invoice}), QStringLiteral("f"));
    session.run(QStringLiteral("UPDATE tarco_fin.titulo_receber SET valor_recebido = valor"
                               " WHERE sequencial_nota_fiscal = $1"),
                {invoice});
    QCOMPARE(session.value(received, {invoice}), QStringLiteral("t"));
    // bool_and is true only when every view row of the invoice's order is now fully received.
    QCOMPARE(session.value(QStringLiteral("SELECT bool_and(quantidade_recebido = quantidade_faturado)"
                                          "  FROM tarco_ven.v_pedidos_faturados v"
                                          "  JOIN tarco_ven.nota_fiscal nf"
                                          "    ON nf.sequencial_pedido = v.sequencial_pedido"
                                          " WHERE nf.sequencial_nota_fiscal = $1"),
                           {invoice}),
             QStringLiteral("t"));
}

void TstHostdbServer::viewMatchesTeamTextAndRegionNumber_data()
{
    QTest::addColumn<int>("company");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("description");
    // The report binds a team code as text and a region number as a float,
    // which reaches the server as "2".
    QTest::newRow("team mode, team '10'") << demo::kCompanyTeams << "10" << QStringLiteral("EQUIPE FOOD SERVICE");
    QTest::newRow("lower-case r is team mode") << demo::kCompanyLowerCaseR << "1" << QStringLiteral("EQUIPE VAREJO");
    QTest::newRow("region mode, region 2") << demo::kCompanyRegions << "2" << QStringLiteral("REGIÃO SUDESTE");
}

void TstHostdbServer::viewMatchesTeamTextAndRegionNumber()
{
    QFETCH(int, company);
    QFETCH(QString, code);
    QFETCH(QString, description);
    const ServerSession session(m_shared->conninfo());
    const pg::Result rows = pg::query(session.conn(),
                                      QStringLiteral("SELECT count(*), count(DISTINCT descricao_equipe_venda),"
                                                     "       max(descricao_equipe_venda)"
                                                     "  FROM tarco_ven.v_pedidos_faturados"
                                                     " WHERE codigo_empresa = $1 AND codigo_equipe_venda = $2"),
                                      {QString::number(company), code});
    // count(*) always returns one row, so row 0 exists.
    QVERIFY(QByteArray(PQgetvalue(rows.get(), 0, 0)).toLongLong() > 0);
    QCOMPARE(QByteArray(PQgetvalue(rows.get(), 0, 1)).toLongLong(), 1);
    QCOMPARE(QString::fromUtf8(PQgetvalue(rows.get(), 0, 2)), description);
}

int main(int argc, char* argv[])
{
    // One application object for both test classes.
    QGuiApplication app(argc, argv);
    // Lives until main returns, so the settings file outlasts both classes.
    const QTemporaryDir settings; // both classes share the generated secrets
    if (qEnvironmentVariableIsEmpty("VEN111_SETTINGS"))
        qputenv("VEN111_SETTINGS", settings.filePath(QStringLiteral("settings.ini")).toUtf8());
    TstHostdb embedded;
    TstHostdbServer server;
    // Runs both classes with the command-line arguments.
    return testclasses::run({&embedded, &server}, argc, argv);
}
#include "tst_hostdb.moc"
