#pragma once

// One run of the VEN111 report without its window: the command-line runner
// and the benchmark log in, check the filters the way the filter window
// would, open the report query with the same parameters and write the same
// layout to PDF, or the query's rows to CSV or XLSX.

#include "ven111_report.h"

#include <QDate>
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>

class QIODevice;

namespace platform::db {
class Database;
class Query;
} // namespace platform::db

namespace ven111 {

// Where the host's database is and who works on it.
struct SessionOptions {
    QString databaseFile;   // the embedded engine's file, or
    QString serverConninfo; // a PostgreSQL server (libpq conninfo or URI, its user and password unused)
    QString user = QStringLiteral("ADMIN");
    QString password;       // empty: the demo password of the deployment settings
    double company = 1;     // made the session's current company
};

// The connection behind the alias "Data_Base" for a run: the data layer's
// own log-in (the engine's routines, USER set to the user), then the
// company made current, as a host leaves its session. The host database's
// routines must be installed (hostdb::install) for the embedded engine.
// Throws platform::db::DbError with the database's message.
class RunSession {
public:
    explicit RunSession(const SessionOptions& options);
    ~RunSession();
    RunSession(const RunSession&) = delete;
    RunSession& operator=(const RunSession&) = delete;

private:
    std::unique_ptr<platform::db::Database> m_database;
};

// What a run asks for: the filter window's fields and the files to write.
struct RunRequest {
    double company = 0;
    QString teamOrRegion = QStringLiteral("0"); // "0": every team (or region)
    qint64 agent = 0;                           // 0: every agent
    QDate startDate;                            // null: not given
    QDate endDate;
    QString pdfFile; // empty: not written
    QString csvFile;
    QString xlsxFile;
};

// A run that writes nothing for a reason the user can act on. The message
// is the one the window shows, or the runner's own in Portuguese.
class RunError : public std::runtime_error {
public:
    enum class Kind { BadRequest, NoRows };
    RunError(Kind kind, const QString& message) : std::runtime_error(message.toStdString()), m_kind(kind) {}
    Kind kind() const { return m_kind; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    Kind m_kind;
};

// The checks that need no database, in the window's order: both dates
// given ("Informe a Data do Faturamento!"), the start not after the end,
// and at least one file to write. Throws RunError (BadRequest).
void checkRequest(const RunRequest& request);

// The filters checked against the database and the page header's texts:
// the company must be among those Q_Empresa lists for the user, and a sales
// team or region other than "0" and an agent other than 0 must pass the
// filter window's exit checks for that user (the agent's corporate name
// goes into the header), so a run shows exactly what the window lets the
// user see.
struct PreparedRun {
    ReportFilters filters;
    HeaderTexts header;
};
// Throws RunError (BadRequest) and platform::db::DbError.
PreparedRun prepareRun(const RunRequest& request);

// Q_Relatorio with the run's parameters, open. Throws RunError
// (BadRequest) for a sales-team text that is no region number in region
// mode, and platform::db::DbError.
std::unique_ptr<platform::db::Query> openReportQuery(const ReportFilters& filters);

// The report's layout fed from the open query, written to a PDF file;
// returns the page count. Throws platform::report::ReportError when the
// file cannot be written and platform::db::DbError.
struct PdfResult {
    int pages = 0;
    qint64 rows = 0;
};
PdfResult writeReportPdf(platform::db::Query& relatorio, const HeaderTexts& header, const QString& fileName);

// The open query's rows as CSV (RFC 4180, UTF-8, CR LF line ends): a
// header line of the column names, numbers with a decimal point (15
// significant digits, no exponent), dates as
// ISO "yyyy-mm-dd hh:mm:ss", Null as an empty field. Returns the rows
// written. Throws platform::db::DbError and std::runtime_error when the
// device fails.
qint64 writeCsv(platform::db::Query& query, QIODevice& out);

// What a run wrote. Rows are unknown (nullopt) when only the spreadsheet
// was asked for.
struct RunResult {
    std::optional<qint64> rows;
    int pages = 0;
};

// The whole run, as the window's preview would make it: checks, query
// ("Não Existe Dados para Exibição" when it has no row), then every file
// asked for, each first written to a temporary file beside it; the files
// replace their targets only once all of them are complete, so a failure
// leaves nothing half-written. Throws RunError, platform::db::DbError,
// platform::report::ReportError and std::runtime_error (files).
RunResult runReport(const RunRequest& request);

} // namespace ven111
