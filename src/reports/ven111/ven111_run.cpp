/*
 * Runs one VEN111 report without its window, every query going through the connection that
 * RunSession opens under the alias "Data_Base", so a session must be alive before any other call
 * here. prepareRun checks the request against the database and yields the filters and header
 * texts. openReportQuery binds those filters into the open report query. runReport keeps a strict
 * order: checks without the database, then checks against it, then the query, then each output.
 * Each output reads the same query again, and all files are committed only at the end.
 */
#include "ven111_run.h"

#include "data/tarco.h"
#include "platform/core/save_file.h"
#include "platform/core/settings.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/report/layout/band_event.h"
#include "platform/report/output/pdf/pdf_writer.h"
#include "platform/report/report.h"
#include "platform/report/run/data_pipeline.h"
#include "platform/xlsx/xlsx_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

using platform::db::Query;

namespace ven111 {

namespace {

// Every Query in this file opens on this alias; RunSession gives the alias its connection.
const QString kAlias = QStringLiteral("Data_Base");

QString passwordOf(const SessionOptions& options)
{
    // An empty password falls back to the deployment's demo password, the same one the test
    // fixture logs in with.
    return options.password.isEmpty()
        ? platform::DeploymentSettings::value(platform::DeploymentSettings::demoPasswordKey())
        : options.password;
}

} // namespace

RunSession::RunSession(const SessionOptions& options) : m_database(std::make_unique<platform::db::Database>())
{
    // A non-empty server conninfo wins over the database file and selects PostgreSQL; otherwise
    // the embedded SQLite file is opened.
    const bool onServer = !options.serverConninfo.isEmpty();
    m_database->setParams({
        QStringLiteral("DRIVER=") + (onServer ? QStringLiteral("POSTGRESQL") : QStringLiteral("SQLITE")),
        QStringLiteral("SERVER NAME=") + (onServer ? options.serverConninfo : options.databaseFile),
        QStringLiteral("USER NAME=") + options.user,
        QStringLiteral("PASSWORD=") + passwordOf(options),
    });
    m_database->setAliasName(kAlias);
    m_database->open();

    // The session's current company is set right after log-in, so the statements run later see
    // that company as current.
    Query setCompany(kAlias);
    setCompany.setSqlText(QStringLiteral("BEGIN TARCO.PKG_TARCO.SET_EMPRESA(:empresa); END;"));
    setCompany.paramByName(QStringLiteral("empresa")).setAsFloat(options.company);
    setCompany.execSql();
}

RunSession::~RunSession()
{
    m_database->close();
}

// ------------------------------------------------------------------ checks

namespace {

struct CompanyRow {
    QString razaoSocial;
    QString filtroDigitacaoPedido;
};

// The company's row of Q_Empresa: only companies the user may work with.
CompanyRow companyRow(double company)
{
    // A linear scan of the companies the user may work with, comparing CODIGO_EMPRESA as a double;
    // the first match wins.
    Query empresa(kAlias);
    empresa.setSql(companyListStatement());
    empresa.open();
    for (; !empresa.eof(); empresa.next()) {
        if (empresa.fieldByName(QStringLiteral("CODIGO_EMPRESA")).asFloat() == company)
            return {empresa.fieldByName(QStringLiteral("RAZAO_SOCIAL")).asString(),
                    empresa.fieldByName(QStringLiteral("FILTRO_DIGITACAO_PEDIDO")).asString()};
    }
    // Reached both for an unknown company and for one the user may not work with; the message does
    // not tell them apart.
    throw RunError(RunError::Kind::BadRequest,
                   QStringLiteral("Empresa %1 não encontrada ou sem permissão para o usuário.")
                       .arg(platform::floatToStr(company)));
}

// A region-mode company's sales-team text that reads as no number.
RunError notARegionNumber(double company, const platform::ConvertError& error)
{
    // Only builds the error; callers throw it, so the check here and the parameter binding give
    // the same message.
    return RunError(RunError::Kind::BadRequest,
                    QStringLiteral("A empresa %1 trabalha por regiões e a Equipe de Venda deve ser o número da "
                                   "região: %2")
                        .arg(platform::floatToStr(company), QString::fromUtf8(error.what())));
}

// The sales team or region the user chose, checked as the window's field
// exit checks it; "0" (every one) needs no check.
void checkTeamOrRegion(const ReportFilters& filters)
{
    const QString& code = filters.teamOrRegion;
    // Only the exact text "0" skips the check; prepareRun has already turned a blank field into
    // "0", but " 0" is still checked.
    if (code == QLatin1String("0"))
        return;
    if (!filters.regionMode) {
        if (!checkTeamCode(code))
            throw RunError(RunError::Kind::BadRequest,
                           QStringLiteral("Equipe de Venda '%1' não encontrada ou sem permissão para o usuário.")
                               .arg(code));
        return;
    }
    // The parsed value is thrown away: this only makes a non-numeric region text fail with the
    // region-number message before any query runs.
    try {
        platform::strToFloat(code);
    } catch (const platform::ConvertError& e) {
        throw notARegionNumber(filters.company, e);
    }
    // The user's VISUALIZAR_REGIOES is read fresh here and decides whether any region or only the
    // user's own passes.
    if (!checkRegionNumber(code, regionPermission()))
        throw RunError(RunError::Kind::BadRequest,
                       QStringLiteral("Região de Venda '%1' não encontrada ou sem permissão para o usuário.")
                           .arg(code));
}

// The agent's corporate name, as the agent field's label shows it once its
// exit check accepts him.
QString agentName(const ReportFilters& filters)
{
    // Called only for an agent other than 0; the team or region text is passed as it stands, "0"
    // included.
    const std::optional<QString> name =
        checkAgent(filters.agent, filters.company, filters.regionMode, filters.teamOrRegion);
    if (!name)
        throw RunError(RunError::Kind::BadRequest, invalidAgentMessage());
    return *name;
}

platform::TDateTime wholeDay(const QDate& date)
{
    // Midnight of the day, so the period compares whole days.
    return platform::toTDateTime(QDateTime(date, QTime(0, 0)));
}

} // namespace

namespace {

void checkPeriod(const RunRequest& request)
{
    if (request.startDate.isNull() || request.endDate.isNull())
        throw RunError(RunError::Kind::BadRequest, QStringLiteral("Informe a Data do Faturamento!"));
    // Equal dates pass; only an end before the start is refused.
    if (request.endDate < request.startDate)
        throw RunError(RunError::Kind::BadRequest,
                       QStringLiteral("Data Inicial do Faturamento não pode ser maior que a final!"));
}

} // namespace

void checkRequest(const RunRequest& request)
{
    checkPeriod(request);
    // Checked after the period, so a request with bad dates and no output file reports the dates
    // first.
    if (request.pdfFile.isEmpty() && request.csvFile.isEmpty() && request.xlsxFile.isEmpty())
        throw RunError(RunError::Kind::BadRequest,
                       QStringLiteral("Informe ao menos um arquivo de saída (--pdf, --csv ou --xlsx)."));
}

PreparedRun prepareRun(const RunRequest& request)
{
    // Repeated here so prepareRun refuses a bad period even when checkRequest was not called.
    checkPeriod(request);
    // Fails before any other check when the company is not listed for the user; its
    // FILTRO_DIGITACAO_PEDIDO then picks team or region mode.
    const CompanyRow company = companyRow(request.company);
    PreparedRun run;
    run.filters.company = request.company;
    run.filters.agent = double(request.agent);
    run.filters.startDate = wholeDay(request.startDate);
    run.filters.endDate = wholeDay(request.endDate);
    run.filters.regionMode = isRegionMode(company.filtroDigitacaoPedido);
    // A blank sales-team field reads "0", as the field's exit check leaves it.
    run.filters.teamOrRegion =
        request.teamOrRegion.trimmed().isEmpty() ? QStringLiteral("0") : request.teamOrRegion;

    // Runs only after teamOrRegion holds its final text and regionMode is set, since both decide
    // which check applies.
    checkTeamOrRegion(run.filters);
    const bool allAgents = request.agent == 0;
    run.header = headerTexts(company.razaoSocial, QString::number(request.agent),
                             allAgents ? QStringLiteral("< Todos >") : agentName(run.filters),
                             platform::dateToStr(run.filters.startDate), platform::dateToStr(run.filters.endDate));
    return run;
}

std::unique_ptr<Query> openReportQuery(const ReportFilters& filters)
{
    auto relatorio = std::make_unique<Query>(kAlias);
    relatorio->setSql(reportStatement());
    try {
        // A region text that does not parse gives the same message as checkTeamOrRegion, for
        // callers that skip prepareRun.
        bindReportParameters(*relatorio, filters);
    } catch (const platform::ConvertError& e) {
        throw notARegionNumber(filters.company, e);
    }
    relatorio->open();
    return relatorio;
}

// ------------------------------------------------------------------ outputs

PdfResult writeReportPdf(Query& relatorio, const HeaderTexts& header, const QString& fileName)
{
    namespace report = platform::report;
    // The logo is the session's current company's, the same on every page.
    const std::unique_ptr<QImage> logo = LogotipoEmpresa();
    // No logo gives an empty picture, which fillPageHeader takes as none.
    const QImage picture = logo ? *logo : QImage();
    // Shared so that the copy of the counter inside the handler and this function read the same
    // count after the definition is moved into the report.
    auto rows = std::make_shared<qint64>(0);

    report::ReportDefinition definition = reportDefinition();
    definition.pageHeader.beforePrint = [picture, header](report::BandEvent& event) {
        fillPageHeader(event, picture, header);
    };
    // The handler may run more than once for a line; the highest row seen
    // counts the lines.
    definition.detail.beforePrint = [rows](report::BandEvent& event) {
        showAgentSubtotal(event);
        *rows = std::max(*rows, event.row().index() + 1);
    };
    report::Report ppRelatorio(std::move(definition));
    report::QueryPipeline pipeline(relatorio);
    ppRelatorio.setPipeline(&pipeline);
    report::writePdf(ppRelatorio, fileName);
    // The page count is read only after the whole PDF has been written.
    return {ppRelatorio.pageCount(), *rows};
}

namespace {

QByteArray csvText(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    // Quotes only when needed, doubling any quote inside: a"b becomes "a""b".
    if (!bytes.contains(',') && !bytes.contains('"') && !bytes.contains('\n') && !bytes.contains('\r'))
        return bytes;
    bytes.replace('"', "\"\"");
    return '"' + bytes + '"';
}

// A number with a decimal point whatever the locale, never with an
// exponent, to 15 significant digits: what a double holds, so sums the
// embedded engine adds up in binary (925704.2579999998) read as the
// database's decimal figures (925704.258).
QByteArray csvNumber(double value)
{
    char buffer[400];
    // Zero and non-finite values take the shortest form; a negative zero becomes 0.0 first, so it
    // prints as "0".
    if (!std::isfinite(value) || value == 0) {
        const std::to_chars_result end = std::to_chars(buffer, buffer + sizeof buffer, value == 0 ? 0.0 : value);
        return QByteArray(buffer, int(end.ptr - buffer));
    }
    // For 925704.258, log10 gives 5.97, floored to 5, so 6 integer digits and 9 decimals:
    // "925704.258000000" is trimmed to "925704.258". For 0.001 there are -2 integer digits and 17
    // decimals.
    const int integerDigits = int(std::floor(std::log10(std::abs(value)))) + 1;
    // A value of 1e15 or more gets 0 decimals; the upper bound keeps even the smallest doubles
    // within the 400-byte buffer.
    const int decimals = std::clamp(15 - integerDigits, 0, 340);
    const std::to_chars_result end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    QByteArray text(buffer, int(end.ptr - buffer));
    if (text.contains('.')) {
        while (text.endsWith('0'))
            text.chop(1);
        if (text.endsWith('.'))
            text.chop(1);
    }
    // A negative value whose digits all round away would print "-0"; it is written as 0.
    return text == "-0" ? QByteArray("0") : text;
}

QByteArray csvValue(const platform::db::Field& field)
{
    using platform::db::FieldType;
    // Null becomes an empty field, which is not the same as 0.
    if (field.isNull())
        return QByteArray();
    switch (field.dataType()) {
    case FieldType::Float:
        return csvNumber(field.asFloat());
    case FieldType::Integer:
        return QByteArray::number(field.asInteger());
    case FieldType::DateTime:
        return platform::fromTDateTime(field.asDateTime()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
    default:
        return csvText(field.asString());
    }
}

void writeAll(QIODevice& out, const QByteArray& bytes)
{
    // A short write fails the run with the device's own error text.
    if (out.write(bytes) != bytes.size())
        throw std::runtime_error(QStringLiteral("Falha ao gravar o CSV: %1").arg(out.errorString()).toStdString());
}

} // namespace

qint64 writeCsv(Query& query, QIODevice& out)
{
    QByteArray line;
    // The header line holds the column names, quoted by the same rule as text values.
    for (int c = 0; c < query.fieldCount(); ++c)
        line += (c > 0 ? "," : "") + csvText(query.field(c).fieldName());
    writeAll(out, line + "\r\n");

    qint64 rows = 0;
    // first() rewinds the query, so the CSV starts at row one even after the PDF has read every
    // row.
    for (query.first(); !query.eof(); query.next(), ++rows) {
        line.clear();
        for (int c = 0; c < query.fieldCount(); ++c)
            line += (c > 0 ? "," : "") + csvValue(query.field(c));
        writeAll(out, line + "\r\n");
    }
    return rows;
}

RunResult runReport(const RunRequest& request)
{
    checkRequest(request);
    const PreparedRun run = prepareRun(request);
    const std::unique_ptr<Query> relatorio = openReportQuery(run.filters);
    // An empty result throws before any SaveFile exists, so no file is touched.
    if (relatorio->isEmpty())
        throw RunError(RunError::Kind::NoRows, QStringLiteral("Não Existe Dados para Exibição"));

    // Each output reads the rows again from the first one. The PDF and the
    // workbook are written by name into their temporary files.
    RunResult result;
    // The files stay open until every writer has returned; a throw from any writer skips all the
    // commits.
    std::vector<std::unique_ptr<platform::SaveFile>> files;
    if (!request.pdfFile.isEmpty()) {
        platform::SaveFile& pdf = *files.emplace_back(std::make_unique<platform::SaveFile>(request.pdfFile));
        const PdfResult written = writeReportPdf(*relatorio, run.header, pdf.temporaryPath());
        result.pages = written.pages;
        result.rows = written.rows;
    }
    if (!request.csvFile.isEmpty()) {
        platform::SaveFile& csv = *files.emplace_back(std::make_unique<platform::SaveFile>(request.csvFile));
        // When both PDF and CSV are asked for, the CSV's row count replaces the PDF's.
        result.rows = writeCsv(*relatorio, csv.device());
    }
    if (!request.xlsxFile.isEmpty()) {
        platform::SaveFile& xlsx = *files.emplace_back(std::make_unique<platform::SaveFile>(request.xlsxFile));
        // The workbook leaves rows as they were, so a run that writes only the XLSX returns rows
        // as nullopt.
        platform::xlsx::XlsxWriter().exportQuery(*relatorio, xlsx.temporaryPath());
    }
    for (const std::unique_ptr<platform::SaveFile>& file : files)
        file->commit();
    return result;
}

} // namespace ven111
