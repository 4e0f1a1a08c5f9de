/*
 * Runs the report subcommand without a window. reportCommand parses the options, readRequest turns
 * them into a RunRequest and rejects bad numbers and dates, and run opens a RunSession, calls
 * runReport and prints what was written. Each outcome becomes an ExitStatus value, the same codes
 * the help text lists. The session takes its database from exactly one of --db and --pg, and its
 * company from the request.
 */
#include "report_command.h"

#include "console.h"
#include "hostdb/routines.h"
#include "platform/core/datetime.h"
#include "platform/db/db_error.h"
#include "reports/ven111/ven111_run.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QTextStream>
#include <exception>
#include <optional>

namespace {

// These values are the process exit statuses and match the list in reportCommand's help text.
enum ExitStatus { Written = 0, NoRows = 1, BadArguments = 2, DatabaseFailed = 3, OutputFailed = 4 };

// Prints the message to stderr and passes the status through, so callers can return the result
// directly.
int fail(int status, const QString& message)
{
    err() << "ven111: " << message << Qt::endl;
    return status;
}

struct ReportOptions {
    QCommandLineOption db {QStringLiteral("db"), QStringLiteral("Arquivo do banco de dados do host."),
                           QStringLiteral("arquivo")};
    QCommandLineOption pg {QStringLiteral("pg"),
                           QStringLiteral("Banco do host num servidor PostgreSQL (conninfo ou URI da libpq)."),
                           QStringLiteral("conninfo")};
    QCommandLineOption empresa {QStringLiteral("empresa"), QStringLiteral("Código da empresa."), QStringLiteral("N")};
    QCommandLineOption equipe {QStringLiteral("equipe"),
                               QStringLiteral("Equipe de venda (número da região, se a empresa trabalha por regiões);"
                                              " 0 = todas."),
                               QStringLiteral("texto"), QStringLiteral("0")};
    QCommandLineOption agente {QStringLiteral("agente"), QStringLiteral("Código do agente; 0 = todos."),
                               QStringLiteral("N"), QStringLiteral("0")};
    QCommandLineOption de {QStringLiteral("de"), QStringLiteral("Data inicial do faturamento."),
                           QStringLiteral("dd/mm/aaaa")};
    QCommandLineOption ate {QStringLiteral("ate"), QStringLiteral("Data final do faturamento."),
                            QStringLiteral("dd/mm/aaaa")};
    QCommandLineOption user {QStringLiteral("user"),
                             QStringLiteral("Usuário (senha: a de demonstração das configurações; padrão ADMIN)."),
                             QStringLiteral("nome"), QStringLiteral("ADMIN")};
    QCommandLineOption pdf {QStringLiteral("pdf"), QStringLiteral("Grava o relatório em PDF."),
                            QStringLiteral("arquivo")};
    QCommandLineOption csv {QStringLiteral("csv"), QStringLiteral("Grava as linhas do relatório em CSV."),
                            QStringLiteral("arquivo")};
    QCommandLineOption xlsx {QStringLiteral("xlsx"), QStringLiteral("Grava as linhas do relatório em XLSX."),
                             QStringLiteral("arquivo")};
};

// Accepts surrounding spaces and a sign, with no range check: " 12 " gives 12 and "1a" gives
// nullopt.
std::optional<qint64> wholeNumber(const QString& text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// A date as the date fields take it: dd/mm/yyyy (or ISO yyyy-mm-dd). A
// null date for a missing one; nullopt for text that is no date.
std::optional<QDate> dateArgument(const QString& text)
{
    // A blank --de or --ate is not a parse error here; it becomes a null QDate inside a present
    // optional.
    if (text.trimmed().isEmpty())
        return QDate();
    platform::TDateTime value = 0;
    // Parses the text into a TDateTime first, then takes the calendar date from it.
    if (!platform::tryStrToDateTime(text.trimmed(), value))
        return std::nullopt;
    return platform::fromTDateTime(value).date();
}

// Reads the request from the options; a message when an argument is wrong.
QString readRequest(const QCommandLineParser& parser, const ReportOptions& o, ven111::RunRequest& request)
{
    if (!parser.isSet(o.empresa))
        return QStringLiteral("Informe a empresa (--empresa N).");
    const std::optional<qint64> empresa = wholeNumber(parser.value(o.empresa));
    if (!empresa)
        return QStringLiteral("Empresa inválida: '%1' (informe o código numérico).").arg(parser.value(o.empresa));
    const std::optional<qint64> agente = wholeNumber(parser.value(o.agente));
    if (!agente)
        return QStringLiteral("Agente inválido: '%1' (informe o código numérico; 0 = todos).")
            .arg(parser.value(o.agente));
    const std::optional<QDate> start = dateArgument(parser.value(o.de));
    const std::optional<QDate> end = dateArgument(parser.value(o.ate));
    // Checks --de before --ate and reports the first text that is not a date.
    for (const auto& [date, text] : {std::pair {start, parser.value(o.de)}, std::pair {end, parser.value(o.ate)}})
        if (!date)
            return QStringLiteral("'%1' não é uma data válida (dd/mm/aaaa).").arg(text);

    // The company code is stored as a double, while the agent stays a whole number.
    request.company = double(*empresa);
    request.agent = *agente;
    request.teamOrRegion = parser.value(o.equipe);
    request.startDate = *start;
    request.endDate = *end;
    request.pdfFile = parser.value(o.pdf);
    request.csvFile = parser.value(o.csv);
    request.xlsxFile = parser.value(o.xlsx);
    try {
        // A RunError from checkRequest becomes the returned message, which reportCommand reports
        // with status 2.
        ven111::checkRequest(request);
    } catch (const ven111::RunError& e) {
        return e.message();
    }
    return QString();
}

void printWritten(const ven111::RunRequest& request, const ven111::RunResult& result)
{
    const auto where = [](const QString& file) { return QFileInfo(file).absoluteFilePath(); };
    // The row count is printed only when the result carries one.
    if (result.rows)
        out() << "Linhas do relatório: " << *result.rows << Qt::endl;
    if (!request.pdfFile.isEmpty())
        out() << "PDF gravado em " << where(request.pdfFile) << " (" << result.pages
              << (result.pages == 1 ? " página)" : " páginas)") << Qt::endl;
    if (!request.csvFile.isEmpty())
        out() << "CSV gravado em " << where(request.csvFile) << Qt::endl;
    if (!request.xlsxFile.isEmpty())
        out() << "XLSX gravado em " << where(request.xlsxFile) << Qt::endl;
}

int run(const ven111::SessionOptions& session, const ven111::RunRequest& request)
{
    try {
        hostdb::install();
        // The session lives for the whole runReport call and is released when the try block ends.
        const ven111::RunSession connection(session);
        printWritten(request, ven111::runReport(request));
        return Written;
    } catch (const ven111::RunError& e) {
        // A RunError of kind NoRows gives 1 and any other RunError gives 2; database errors give 3
        // and other std::exceptions give 4. The specific handlers come first, so the last one only
        // catches what they leave.
        return fail(e.kind() == ven111::RunError::Kind::NoRows ? NoRows : BadArguments, e.message());
    } catch (const platform::db::DbError& e) {
        return fail(DatabaseFailed, QStringLiteral("Erro no banco de dados: %1").arg(e.message()));
    } catch (const std::exception& e) {
        return fail(OutputFailed, QString::fromUtf8(e.what()));
    }
}

} // namespace

int reportCommand(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("VEN111 - Relatório Análise Comissões Faturamento x Liquidação, sem janela.\n"
                       "Saída: 0 gravado, 1 sem dados, 2 argumentos inválidos, 3 erro no banco de dados,"
                       " 4 falha ao gravar um arquivo."));
    parser.addHelpOption();
    const ReportOptions o;
    parser.addOptions({o.db, o.pg, o.empresa, o.equipe, o.agente, o.de, o.ate, o.user, o.pdf, o.csv, o.xlsx});
    // parse does not exit on its own, so a parse error returns BadArguments.
    if (!parser.parse(arguments))
        return fail(BadArguments, parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        out() << parser.helpText();
        return Written;
    }
    // Exactly one of --db and --pg is required; equal isSet values mean both or neither were
    // given.
    if (parser.isSet(o.db) == parser.isSet(o.pg) || !parser.positionalArguments().isEmpty())
        return fail(BadArguments, QStringLiteral("Informe --db ARQUIVO ou --pg CONNINFO (um dos dois). "
                                                 "Veja ven111 report --help."));

    ven111::RunRequest request;
    const QString problem = readRequest(parser, o, request);
    if (!problem.isEmpty())
        return fail(BadArguments, problem);

    ven111::SessionOptions session;
    session.databaseFile = parser.value(o.db);
    session.serverConninfo = parser.value(o.pg);
    session.user = parser.value(o.user);
    // The session takes its company from the request, which readRequest has already checked.
    session.company = request.company;
    return run(session, request);
}
