// The runner's report command as a user calls it: the built program on a
// demo database it made itself, its exit status and messages, and what it
// writes checked against sums taken directly from the host's tables.

#include <QDir>
#include <QLocale>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

namespace {

struct RunOutput {
    // -1 when the runner did not finish normally; runRunner then returns with only `err` set.
    int exitCode = -1;
    QString out;
    QString err;
};

RunOutput runRunner(const QStringList& arguments)
{
    QProcess process;
    // VEN111_RUNNER is a string macro naming the built runner program.
    process.start(QStringLiteral(VEN111_RUNNER), arguments);
    RunOutput result;
    // Waits up to 240 s. A timeout or a crash counts as a failure, and the output streams are not
    // read.
    if (!process.waitForFinished(240000) || process.exitStatus() != QProcess::NormalExit) {
        result.err = QStringLiteral("the runner did not finish: ") + process.errorString();
        return result;
    }
    result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// RFC 4180 records: quoted fields may hold commas, CR LF and doubled quotes.
QList<QStringList> parseCsv(const QByteArray& bytes)
{
    const QString text = QString::fromUtf8(bytes);
    QList<QStringList> records;
    QStringList record;
    QString field;
    // True between an opening quote and its closing quote. In that state commas and CR LF belong
    // to the field.
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // A doubled quote inside quotes adds one quote and skips the second. For example,
            // "b,""c""" reads as b,"c".
            if (c == QLatin1Char('"') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"'))
                field += text.at(++i);
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                field += c;
        } else if (c == QLatin1Char('"')) {
            // A quote outside quotes starts quoted text and adds nothing, even in the middle of a
            // field.
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            record << field;
            field.clear();
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
            record << field;
            records << record;
            record.clear();
            field.clear();
            ++i;
        } else {
            field += c;
        }
    }
    // Adds the last record if the text does not end in CR LF. Text that ends in CR LF adds nothing
    // more.
    if (!field.isEmpty() || !record.isEmpty())
        records << (record << field); // a last line without its line end
    return records;
}

qsizetype columnOf(const QStringList& header, const QString& name)
{
    // Header names are compared without regard to case. A name that is missing gives -1.
    for (qsizetype i = 0; i < header.size(); ++i)
        if (header.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The value columns of a CSV summed, with its count of records.
struct CsvSums {
    qsizetype rows = 0;
    double commission = 0;
    double received = 0;
    // Empty when every record read; otherwise it says why, and the sums stop at the record that
    // failed.
    QString problem;
};

CsvSums sumCsv(const QList<QStringList>& records)
{
    CsvSums sums;
    // Without a header there are no value columns to look up.
    if (records.isEmpty()) {
        sums.problem = QStringLiteral("no header");
        return sums;
    }
    const QStringList header = records.first();
    const qsizetype commission = columnOf(header, QStringLiteral("valor_comissao"));
    const qsizetype received = columnOf(header, QStringLiteral("valor_recebido"));
    if (commission < 0 || received < 0) {
        sums.problem = QStringLiteral("header without the value columns: ") + header.join(QLatin1Char('|'));
        return sums;
    }
    for (qsizetype r = 1; r < records.size(); ++r) {
        const QStringList& record = records.at(r);
        bool okCommission = false;
        bool okReceived = false;
        // A record with a different field count than the header leaves both flags false, so it is
        // reported rather than read at shifted columns.
        if (record.size() == header.size()) {
            sums.commission += record.at(commission).toDouble(&okCommission); // C locale: a decimal point
            sums.received += record.at(received).toDouble(&okReceived);
        }
        if (!okCommission || !okReceived) {
            sums.problem = QStringLiteral("record %1 does not read: %2").arg(r).arg(record.join(QLatin1Char('|')));
            return sums;
        }
        // Counts only records whose two values both read.
        ++sums.rows;
    }
    return sums;
}

bool nearlyEqual(double a, double b)
{
    // Relative tolerance of 1e-6 of the expected value, but never under 1e-6 absolute. For b =
    // 2000 the allowance is 0.002; for b = 0.5 it is 1e-6.
    return qAbs(a - b) <= 1e-6 * qMax(1.0, qAbs(b));
}

} // namespace

class TestVen111Cli : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_db;
    QSqlDatabase m_raw;
    // Found in initTestCase as the day with the most entries of company 1, so a one-day range is
    // sure to select entries.
    QString m_busyDay; // dd/mm/yyyy: a day with entries of company 1

    QString outputDir() const { return m_dir.filePath(QStringLiteral("out")); }
    QString output(const QString& name) const { return outputDir() + QLatin1Char('/') + name; }

    // Replaces the placeholders inside every argument, so "{out}/r.pdf" becomes a full path. It
    // then puts the "report" command in front.
    QStringList withDatabase(QStringList arguments) const
    {
        arguments.replaceInStrings(QStringLiteral("{db}"), m_db);
        arguments.replaceInStrings(QStringLiteral("{out}"), outputDir());
        arguments.replaceInStrings(QStringLiteral("{busyDay}"), m_busyDay);
        // The "report" command comes first, before the caller's options.
        return QStringList {QStringLiteral("report")} + arguments;
    }

    // Signed commission and base values of the entries the report takes in,
    // summed straight from the host's tables.
    struct Expected {
        qint64 entries = 0;
        double commission = 0;
        double received = 0;
    };
    Expected expectedSums(int company, bool regionMode, const QString& team, int agent, const QDate& from,
                          const QDate& to)
    {
        QSqlQuery q(m_raw);
        // In region mode the order's region must be set; a team of '0' means all regions, and any
        // other value is cast to an integer region. In team mode the sales team code is compared
        // with the value as given.
        const QString teamCondition = regionMode
            ? QStringLiteral("p.sequencial_regiao_venda IS NOT NULL AND (:team = '0' OR p.sequencial_regiao_venda = "
                             "CAST(:team AS INTEGER))")
            : QStringLiteral("ev.codigo_equipe_venda IS NOT NULL AND (:team = '0' OR ev.codigo_equipe_venda = :team)");
        const QString sql = QStringLiteral(
            "SELECT count(*), total(CASE ec.operacao WHEN 'C' THEN c.valor ELSE -c.valor END), "
            "       total(CASE ec.operacao WHEN 'C' THEN c.valor_base ELSE -c.valor_base END) "
            "  FROM tarco_fin__conta_corrente_agente c "
            "  JOIN tarco_fin__especie_comissao ec ON ec.sequencial_especie_comissao = c.sequencial_especie_comissao "
            "  JOIN tarco_ven__pedido p ON p.sequencial_pedido = c.sequencial_pedido "
            "                          AND p.aliquota_comissao = c.aliquota_comissao "
            "  JOIN tarco_ven__tabela_preco tp ON tp.sequencial_tabela_preco = p.sequencial_tabela_preco "
            "  JOIN tarco_fin__titulo_receber t ON t.sequencial_titulo_receber = c.sequencial_titulo_liberacao "
            "  JOIN tarco_ven__nota_fiscal nf ON nf.sequencial_nota_fiscal = t.sequencial_nota_fiscal "
            "                                AND nf.sequencial_pedido = p.sequencial_pedido "
            "  LEFT JOIN tarco_ven__equipe_venda ev ON ev.id_equipe_venda = p.id_equipe_venda "
            " WHERE p.codigo_empresa = :company "
            "   AND c.data BETWEEN :from AND :to "
            "   AND (:agent = 0 OR p.codigo_representante = :agent) "
            "   AND %1").arg(teamCondition);
        Expected expected;
        // A query that does not prepare returns zeros, and the caller's check that entries are
        // above 0 then fails.
        if (!q.prepare(sql)) {
            qWarning("%s", qPrintable(q.lastError().text()));
            return expected;
        }
        q.bindValue(QStringLiteral(":company"), company);
        q.bindValue(QStringLiteral(":team"), team);
        q.bindValue(QStringLiteral(":agent"), agent);
        q.bindValue(QStringLiteral(":from"), from.toString(Qt::ISODate) + QStringLiteral(" 00:00:00"));
        // Both ends carry the same " 00:00:00" time, and BETWEEN includes both of them; for a
        // one-day range from and to are equal.
        q.bindValue(QStringLiteral(":to"), to.toString(Qt::ISODate) + QStringLiteral(" 00:00:00"));
        if (q.exec() && q.next())
            expected = {q.value(0).toLongLong(), q.value(1).toDouble(), q.value(2).toDouble()};
        else
            qWarning("%s", qPrintable(q.lastError().text()));
        return expected;
    }

    QStringList filesLeftIn(const QString& folder) const
    {
        // Hidden files are listed too, so a temporary file left by a failed write counts as left
        // over.
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_db = m_dir.filePath(QStringLiteral("host.db"));
        // The runner builds its own demo database with 3000 entries; the tests then read that same
        // file directly.
        const RunOutput made = runRunner({QStringLiteral("demo-db"), QStringLiteral("--db"), m_db,
                                          QStringLiteral("--entries"), QStringLiteral("3000")});
        QVERIFY2(made.exitCode == 0, qPrintable(made.err));

        // A separate connection, named "raw", reads the database so the expected values never go
        // through the runner.
        m_raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        m_raw.setDatabaseName(m_db);
        QVERIFY(m_raw.open());
        // A name with a comma, quotes and accents, for the CSV's quoting.
        QSqlQuery q(m_raw);
        // Gives agent 30 a name with a comma, double quotes and accents; csvQuotesText reads it
        // back from the CSV.
        QVERIFY2(q.exec(QStringLiteral("UPDATE tarco_fin__representante SET razao_social = "
                                       "'Helena Martins, \"HM\" Representações' WHERE codigo_representante = 30")),
                 qPrintable(q.lastError().text()));
        // Groups entries by the first 10 characters of their date, takes the day with the most,
        // and breaks ties by the earlier day.
        QVERIFY2(q.exec(QStringLiteral("SELECT substr(c.data, 1, 10), count(*) FROM tarco_fin__conta_corrente_agente c"
                                       " WHERE c.codigo_empresa = 1 GROUP BY 1 ORDER BY 2 DESC, 1 LIMIT 1"))
                     && q.next(),
                 qPrintable(q.lastError().text()));
        // Turns the ISO day into the dd/MM/yyyy form the runner's --de and --ate take. A date that
        // does not read gives an empty string, which the next check rejects.
        m_busyDay = QDate::fromString(q.value(0).toString(), Qt::ISODate).toString(QStringLiteral("dd/MM/yyyy"));
        QVERIFY(!m_busyDay.isEmpty());
    }

    void cleanupTestCase()
    {
        m_raw.close();
        // Resets the handle before removeDatabase, so no QSqlDatabase still refers to the "raw"
        // connection when it is removed.
        m_raw = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    }

    void init()
    {
        // Each test starts with an empty output folder, so what is left afterwards is only what
        // that run wrote.
        QDir(outputDir()).removeRecursively();
        QVERIFY(QDir().mkpath(outputDir()));
    }

    void exitStatus_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message"); // on stdout for 0, on stderr otherwise

        // Arguments as words; {db} and {out} stand for the demo database and the output folder.
        const auto words = [](const char* text) { return QString::fromUtf8(text).split(QLatin1Char(' ')); };
        const auto allFiles = [&](const char* text) {
            return words(text)
                + words("--db {db} --de 01/01/2024 --ate 31/12/2024 --pdf {out}/r.pdf --csv {out}/r.csv"
                        " --xlsx {out}/r.xlsx");
        };

        QTest::newRow("written") << allFiles("--empresa 1") << 0 << QStringLiteral("PDF gravado em");
        QTest::newRow("region number in region mode")
            << allFiles("--empresa 2 --equipe 2") << 0 << QStringLiteral("CSV gravado em");
        // Status 1: the filters are valid but select no rows.
        QTest::newRow("no rows in the period")
            << words("--db {db} --empresa 1 --de 01/01/2030 --ate 31/12/2030 --pdf {out}/r.pdf") << 1
            << QStringLiteral("Não Existe Dados para Exibição");
        // Status 2 covers bad input: dates, team, company, agent or permission.
        QTest::newRow("dates out of order")
            << words("--db {db} --empresa 1 --de 02/01/2024 --ate 01/01/2024 --pdf {out}/r.pdf") << 2
            << QStringLiteral("Data Inicial do Faturamento não pode ser maior que a final!");
        QTest::newRow("start date missing") << words("--db {db} --empresa 1 --ate 01/01/2024 --pdf {out}/r.pdf")
                                            << 2 << QStringLiteral("Informe a Data do Faturamento!");
        QTest::newRow("text in the team field in region mode")
            << allFiles("--empresa 2 --equipe abc") << 2 << QStringLiteral("'abc'");
        QTest::newRow("unknown company") << allFiles("--empresa 99") << 2
                                         << QStringLiteral("Empresa 99 não encontrada ou sem permissão para o usuário.");
        QTest::newRow("company the user may not see")
            << allFiles("--empresa 1 --user GERENTE") << 2
            << QStringLiteral("Empresa 1 não encontrada ou sem permissão para o usuário.");
        QTest::newRow("unknown agent") << allFiles("--empresa 1 --agente 999") << 2
                                       << QStringLiteral("Representante Inválido!");
        // Status 3: the database cannot be opened, and the message names the file. The folder must
        // stay empty, so the runner must not create the database.
        QTest::newRow("missing database")
            << words("--db {out}/nothing-here.db --empresa 1 --de 01/01/2024 --ate 31/12/2024 --pdf {out}/r.pdf")
            << 3 << QStringLiteral("nothing-here.db");
        // The spreadsheet fails after the PDF and CSV are complete: neither
        // may replace its target.
        QTest::newRow("one output cannot be written")
            << words("--db {db} --empresa 1 --de 01/01/2024 --ate 31/12/2024 --pdf {out}/r.pdf --csv {out}/r.csv"
                     " --xlsx {out}/missing-folder/r.xlsx")
            << 4 << QStringLiteral("missing-folder");
    }

    void exitStatus()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, message);

        const RunOutput run = runRunner(withDatabase(arguments));
        QVERIFY2(run.exitCode == status, qPrintable(QStringLiteral("exit %1: %2 %3").arg(run.exitCode).arg(run.out,
                                                                                                        run.err)));
        // Successful runs report on stdout and failing runs on stderr.
        QVERIFY2((status == 0 ? run.out : run.err).contains(message), qPrintable(run.out + run.err));
        const QStringList left = filesLeftIn(outputDir());
        if (status == 0) {
            // A successful run leaves exactly the three outputs, listed in name order.
            QCOMPARE(left, (QStringList {QStringLiteral("r.csv"), QStringLiteral("r.pdf"), QStringLiteral("r.xlsx")}));
        } else {
            QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' ')))); // not even a temporary file
            // A failing run prints nothing on stdout.
            QVERIFY(run.out.isEmpty());
        }
    }

    // The filter window's exit checks, as each demo user passes them (see
    // hostdb/README.md for their teams, regions and VISUALIZAR_REGIOES): the
    // runner writes exactly what the window would let that user see, and
    // refuses the rest with exit status 2.
    void permissionMatrix_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("company");
        QTest::addColumn<QString>("team");
        QTest::addColumn<int>("agent");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message"); // on stdout for 0, on stderr otherwise

        const QString written = QStringLiteral("CSV gravado em");
        const QString badAgent = QStringLiteral("Representante Inválido! Não Cadastrado no Sistema ou não pertence a "
                                                "esta equipe!");
        // Team mode (company 1).
        QTest::newRow("agent of none of the user's teams") << "VENDAS" << 1 << "0" << 20 << 2 << badAgent;
        QTest::newRow("agent of the user's teams") << "VENDAS" << 1 << "0" << 10 << 0 << written;
        QTest::newRow("agent of the chosen team") << "VENDAS" << 1 << "10" << 10 << 0 << written;
        QTest::newRow("team not assigned to the user")
            << "VENDAS" << 1 << "2" << 0 << 2
            << QStringLiteral("Equipe de Venda '2' não encontrada ou sem permissão para o usuário.");
        QTest::newRow("team assigned to the user") << "VENDAS" << 1 << "1" << 0 << 0 << written;
        QTest::newRow("team that does not exist")
            << "ADMIN" << 1 << "77" << 0 << 2
            << QStringLiteral("Equipe de Venda '77' não encontrada ou sem permissão para o usuário.");
        // Region mode (company 2).
        QTest::newRow("region not assigned to the user")
            << "VENDAS" << 2 << "3" << 0 << 2
            << QStringLiteral("Região de Venda '3' não encontrada ou sem permissão para o usuário.");
        QTest::newRow("region assigned to the user") << "VENDAS" << 2 << "1" << 0 << 0 << written;
        QTest::newRow("any region for VISUALIZAR_REGIOES 2") << "SUPERVISOR" << 2 << "1" << 0 << 0 << written;
        QTest::newRow("region that does not exist")
            << "SUPERVISOR" << 2 << "99" << 0 << 2
            << QStringLiteral("Região de Venda '99' não encontrada ou sem permissão para o usuário.");
        QTest::newRow("agent in a region the user sees") << "VENDAS" << 2 << "0" << 10 << 0 << written;
        // A user whose VISUALIZAR_REGIOES is null is refused an agent in region mode, while
        // VISUALIZAR_REGIOES 1 allows every agent.
        QTest::newRow("no agent for a null VISUALIZAR_REGIOES") << "GERENTE" << 2 << "0" << 10 << 2 << badAgent;
        QTest::newRow("every agent for VISUALIZAR_REGIOES 1") << "ADMIN" << 2 << "0" << 10 << 0 << written;
    }
    void permissionMatrix()
    {
        QFETCH(QString, user);
        QFETCH(int, company);
        QFETCH(QString, team);
        QFETCH(int, agent);
        QFETCH(int, status);
        QFETCH(QString, message);
        // Writes only a CSV; the file must exist exactly when the run succeeds.
        const RunOutput run = runRunner(withDatabase(
            {QStringLiteral("--db"), QStringLiteral("{db}"), QStringLiteral("--user"), user,
             QStringLiteral("--empresa"), QString::number(company), QStringLiteral("--equipe"), team,
             QStringLiteral("--agente"), QString::number(agent), QStringLiteral("--de"), QStringLiteral("01/01/2024"),
             QStringLiteral("--ate"), QStringLiteral("31/12/2024"), QStringLiteral("--csv"),
             output(QStringLiteral("r.csv"))}));
        QVERIFY2(run.exitCode == status,
                 qPrintable(QStringLiteral("exit %1: %2 %3").arg(run.exitCode).arg(run.out, run.err)));
        QVERIFY2((status == 0 ? run.out : run.err).contains(message), qPrintable(run.out + run.err));
        QCOMPARE(QFile::exists(output(QStringLiteral("r.csv"))), status == 0);
    }

    // Replaced files keep their permissions, new ones get those of any new
    // file of the user.
    void writtenFilesTakeTheirPermissions()
    {
        // The runner inherits this umask. The guard sets it back even if a check fails.
        const mode_t saved = ::umask(027); // the runner inherits it
        const auto restore = qScopeGuard([saved] { ::umask(saved); });
        for (const char* name : {"r.pdf", "r.csv"}) {
            QFile existing(output(QString::fromLatin1(name)));
            QVERIFY(existing.open(QIODevice::WriteOnly));
            existing.write("anterior");
            existing.close();
            // Owner read and write plus read for others make mode 0604.
            QVERIFY(existing.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
        }
        const RunOutput run = runRunner(withDatabase(
            QString::fromUtf8("--db {db} --empresa 1 --de 01/01/2024 --ate 31/12/2024 --pdf {out}/r.pdf"
                              " --csv {out}/r.csv --xlsx {out}/r.xlsx")
                .split(QLatin1Char(' '))));
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const auto mode = [this](const char* name) {
            struct stat info {};
            return ::stat(QFile::encodeName(output(QString::fromLatin1(name))).constData(), &info) == 0
                ? int(info.st_mode & 07777)
                : -1;
        };
        QCOMPARE(mode("r.pdf"), 0604);
        QCOMPARE(mode("r.csv"), 0604);
        // r.xlsx did not exist before, so it gets 0666 less 027, which is 0640. The two replaced
        // files keep 0604.
        QCOMPARE(mode("r.xlsx"), 0640);
    }

    void csvMatchesTheDatabase_data()
    {
        QTest::addColumn<int>("company");
        QTest::addColumn<bool>("regionMode");
        QTest::addColumn<QString>("team");
        QTest::addColumn<int>("agent");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");

        const QString jan = QStringLiteral("01/01/2024");
        const QString dec = QStringLiteral("31/12/2024");
        QTest::newRow("every team and agent") << 1 << false << QStringLiteral("0") << 0 << jan << dec;
        QTest::newRow("one agent in several teams") << 1 << false << QStringLiteral("0") << 10 << jan << dec;
        // In team mode the team is compared as the text "10", not as a number.
        QTest::newRow("team given as text") << 1 << false << QStringLiteral("10") << 0 << jan << dec;
        QTest::newRow("region mode, one region") << 2 << true << QStringLiteral("2") << 0 << jan << dec;
        QTest::newRow("agent with more debits than credits") << 1 << false << QStringLiteral("0") << 20 << jan << dec;
        QTest::newRow("one day, both ends included")
            << 1 << false << QStringLiteral("0") << 0 << QStringLiteral("{busyDay}") << QStringLiteral("{busyDay}");
    }

    void csvMatchesTheDatabase()
    {
        QFETCH(int, company);
        QFETCH(bool, regionMode);
        QFETCH(QString, team);
        QFETCH(int, agent);
        QFETCH(QString, from);
        QFETCH(QString, to);

        const QString csv = output(QStringLiteral("r.csv"));
        const RunOutput run = runRunner(withDatabase(
            {QStringLiteral("--db"), QStringLiteral("{db}"), QStringLiteral("--empresa"), QString::number(company),
             QStringLiteral("--equipe"), team, QStringLiteral("--agente"), QString::number(agent),
             QStringLiteral("--de"), from, QStringLiteral("--ate"), to, QStringLiteral("--csv"), csv}));
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));

        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // A CSV that does not read stops the test with the reason given by sumCsv.
        const CsvSums sums = sumCsv(parseCsv(file.readAll()));
        QVERIFY2(sums.problem.isEmpty(), qPrintable(sums.problem));

        const auto day = [this](const QString& text) {
            return QDate::fromString(QString(text).replace(QStringLiteral("{busyDay}"), m_busyDay),
                                     QStringLiteral("dd/MM/yyyy"));
        };
        const Expected expected = expectedSums(company, regionMode, team, agent, day(from), day(to));
        QVERIFY2(expected.entries > 0, "the filters select no entry: the case tests nothing");
        // The CSV may have fewer records than the database has entries, but never more, and its
        // sums must agree.
        QVERIFY(sums.rows > 0 && sums.rows <= expected.entries);
        QVERIFY2(nearlyEqual(sums.commission, expected.commission),
                 qPrintable(QStringLiteral("commission %1, expected %2").arg(sums.commission, 0, 'f', 4)
                                .arg(expected.commission, 0, 'f', 4)));
        QVERIFY2(nearlyEqual(sums.received, expected.received),
                 qPrintable(QStringLiteral("received %1, expected %2").arg(sums.received, 0, 'f', 4)
                                .arg(expected.received, 0, 'f', 4)));
    }

    void csvQuotesText()
    {
        const QString csv = output(QStringLiteral("r.csv"));
        const RunOutput run = runRunner(withDatabase(
            {QStringLiteral("--db"), QStringLiteral("{db}"), QStringLiteral("--empresa"), QStringLiteral("1"),
             QStringLiteral("--agente"), QStringLiteral("30"), QStringLiteral("--de"), QStringLiteral("01/01/2024"),
             QStringLiteral("--ate"), QStringLiteral("31/12/2024"), QStringLiteral("--csv"), csv}));
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QStringList> records = parseCsv(file.readAll());
        QVERIFY(records.size() >= 2);
        // Finds the agent column by its header name, ignoring case.
        const qsizetype agente = columnOf(records.first(), QStringLiteral("agente"));
        QVERIFY(agente >= 0);
        for (qsizetype r = 1; r < records.size(); ++r) {
            // Every record has the header's field count, so the comma inside the quoted name did
            // not split it.
            QCOMPARE(records.at(r).size(), records.first().size());
            QCOMPARE(records.at(r).at(agente), QStringLiteral("30 Helena Martins, \"HM\" Representações"));
        }
    }

    void pdfReadsBack()
    {
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (pdftotext.isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        const QString pdf = output(QStringLiteral("r.pdf"));
        const RunOutput run = runRunner(withDatabase(
            {QStringLiteral("--db"), QStringLiteral("{db}"), QStringLiteral("--empresa"), QStringLiteral("1"),
             QStringLiteral("--de"), QStringLiteral("01/01/2024"), QStringLiteral("--ate"),
             QStringLiteral("31/12/2024"), QStringLiteral("--pdf"), pdf}));
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));

        QProcess extract;
        // The "-" argument makes pdftotext write the extracted text to stdout.
        extract.start(pdftotext, {pdf, QStringLiteral("-")});
        QVERIFY(extract.waitForFinished(60000));
        QCOMPARE(extract.exitCode(), 0);
        const QString text = QString::fromUtf8(extract.readAllStandardOutput());
        const double total =
            expectedSums(1, false, QStringLiteral("0"), 0, QDate(2024, 1, 1), QDate(2024, 12, 31)).commission;
        // The PDF prints the year's total commission in Brazilian Portuguese format with two
        // decimals, so the expected text is formatted the same way.
        const QString printedTotal = QLocale(QLocale::Portuguese, QLocale::Brazil).toString(total, 'f', 2);
        for (const QString& expected :
             {QStringLiteral("Relatório Análise Comissões Faturamento x Liquidação"), QStringLiteral("Total Geral:"),
              QStringLiteral("( 01) TARCO ALIMENTOS S.A."), QStringLiteral("0 < Todos >"),
              QStringLiteral("01/01/2024 a 31/12/2024"), QStringLiteral("Usuário:"), printedTotal})
            QVERIFY2(text.contains(expected), qPrintable(expected));
    }
};

// No widgets are used, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(TestVen111Cli)
#include "tst_ven111_cli.moc"
