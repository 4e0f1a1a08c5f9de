/*
 * Implements the host's stored routines as native SQLite scalar functions and registers them with
 * the data layer. install() runs once: it adds the schema and dotted routine names to the data
 * layer's catalog, then adds an extension whose prepareHostConnection creates each function under
 * its mangled name and runs session.sql on every prepared connection. Each function converts its
 * SQLite arguments with numberArgument or textArgument and runs its body inside guarded, so a
 * thrown exception becomes the calling statement's error. A routine returns its value through
 * resultText or resultNumber, or returns NULL when it acts as a procedure.
 */
#include "routines.h"

#include "accounting.h"
#include "error_messages.h"
#include "resources.h"
#include "session.h"

#include "platform/db/catalog.h"
#include "platform/db/db_error.h"
#include "platform/db/sqlite_engine.h"

#include <mutex>
#include <sqlite3.h>

namespace hostdb {

using platform::db::DbError;

namespace {

// --- values in and out of SQLite functions -------------------------------

// A NUMBER argument, converted as Oracle converts a text to a number.
QVariant numberArgument(sqlite3_value* value)
{
    // Native integers and floats pass through with their type kept; only text and blob values fall
    // through to the text conversion below.
    switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
        return QVariant();
    case SQLITE_INTEGER:
        return QVariant::fromValue<qlonglong>(sqlite3_value_int64(value));
    case SQLITE_FLOAT:
        return sqlite3_value_double(value);
    default:
        break;
    }
    // The text is trimmed, and an empty result gives null, as Oracle treats an empty string. For
    // example, " 12.5 " gives the double 12.5, and "7" gives the double 7.0 rather than an
    // integer.
    const auto* raw = reinterpret_cast<const char*>(sqlite3_value_text(value));
    const QString text = QString::fromUtf8(raw ? raw : "").trimmed();
    if (text.isEmpty())
        return QVariant();
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (!ok)
        throw DbError(
            QStringLiteral("ORA-06502: PL/SQL: numeric or value error: character to number conversion error"));
    return number;
}

// The text is fetched before its byte count, as SQLite requires for the count to match that text.
// A SQL NULL gives a null QString.
QString textArgument(sqlite3_value* value)
{
    const auto* raw = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return raw ? QString::fromUtf8(raw, sqlite3_value_bytes(value)) : QString();
}

void resultText(sqlite3_context* ctx, const QString& text)
{
    if (text.isEmpty()) { // Oracle has no empty string
        sqlite3_result_null(ctx);
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, because utf8 is destroyed when this function
    // returns.
    sqlite3_result_text(ctx, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void resultNumber(sqlite3_context* ctx, const QVariant& number)
{
    // The integer or double type chosen by numberArgument is kept, so an integer argument comes
    // back as an integer.
    if (number.isNull())
        sqlite3_result_null(ctx);
    else if (number.typeId() == QMetaType::Double)
        sqlite3_result_double(ctx, number.toDouble());
    else
        sqlite3_result_int64(ctx, number.toLongLong());
}

// Runs a routine's body; an exception becomes the statement's error.
template <typename Body> void guarded(sqlite3_context* ctx, Body body)
{
    // Only std::exception is caught. Its message is copied up to the terminating NUL, because the
    // length passed is -1. The body receives the handle of the connection that is running the
    // statement.
    try {
        body(sqlite3_context_db_handle(ctx));
    } catch (const std::exception& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

// --- the routines ----------------------------------------------------------

void setEmpresa(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // A null argument is passed on unchanged, and the session code then clears the company. The
    // function returns NULL because it acts as a procedure.
    guarded(ctx, [&](sqlite3* db) {
        session::setCurrentCompany(db, numberArgument(argv[0]));
        sqlite3_result_null(ctx);
    });
}

void getEmpresa(sqlite3_context* ctx, int, sqlite3_value**)
{
    guarded(ctx, [&](sqlite3* db) { resultNumber(ctx, session::currentCompany(db)); });
}

void permissaoEmpresa(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // SQLite has no boolean type, so permission is returned as the integer 1 or 0.
    guarded(ctx,
            [&](sqlite3* db) { sqlite3_result_int(ctx, session::mayUseCompany(db, numberArgument(argv[0])) ? 1 : 0); });
}

void mensagemErro(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    guarded(ctx, [&](sqlite3*) { resultText(ctx, readableErrorMessage(textArgument(argv[0]))); });
}

void setNlsParameters(sqlite3_context* ctx, int, sqlite3_value**)
{
    guarded(ctx, [&](sqlite3* db) {
        session::setNlsParameters(db);
        sqlite3_result_null(ctx);
    });
}

void gravaInconsistencia(sqlite3_context* ctx, int, sqlite3_value**)
{
    guarded(ctx, [&](sqlite3* db) {
        accounting::recordInconsistencies(db);
        sqlite3_result_null(ctx);
    });
}

void zeraInconsistencia(sqlite3_context* ctx, int, sqlite3_value**)
{
    guarded(ctx, [&](sqlite3* db) {
        accounting::clearInconsistencyMarks(db);
        sqlite3_result_null(ctx);
    });
}

void contabiliza(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    guarded(ctx, [&](sqlite3* db) {
        // A null posting number fails as "no data found" before any accounting runs.
        const QVariant posting = numberArgument(argv[0]);
        if (posting.isNull())
            throw DbError(QStringLiteral("ORA-01403: no data found"));
        accounting::post(db, posting.toLongLong());
        sqlite3_result_null(ctx);
    });
}

// --- registration ------------------------------------------------------------

using Function = void (*)(sqlite3_context*, int, sqlite3_value**);

// argumentCount is the fixed arity registered with SQLite, so a call with any other count fails
// when the statement is prepared. flags is combined with SQLITE_UTF8.
struct Routine {
    const char* dottedName;
    int argumentCount;
    int flags;
    Function function;
};

// Routines with side effects may only be called by a statement itself, never
// from a view or trigger that someone else's statement runs.
constexpr int kSideEffects = SQLITE_DIRECTONLY;
// Deterministic and innocuous: only mensagem_erro uses this. get_empresa and permissao_empresa
// have no flags, because they read session state that can change between calls, but views may
// still call them.
constexpr int kPure = SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;

constexpr Routine kRoutines[] = {
    {"tarco.pkg_tarco.set_empresa", 1, kSideEffects, setEmpresa},
    {"tarco.pkg_tarco.get_empresa", 0, 0, getEmpresa},
    {"tarco.permissao_empresa", 1, 0, permissaoEmpresa},
    {"tarco.pkg_erro.mensagem_erro", 1, kPure, mensagemErro},
    {"tarco.set_nls_parameters", 0, kSideEffects, setNlsParameters},
    {"tarco_fis.pkg_inconsistencia_contabil.grava_inconsistencia", 0, kSideEffects, gravaInconsistencia},
    {"tarco_fis.pkg_inconsistencia_contabil.zera_inconsistencia", 0, kSideEffects, zeraInconsistencia},
    {"tarco_fis.pkg_contabil.contabiliza", 1, kSideEffects, contabiliza},
};

// Some of these schemas have no routines; they are only registered in the catalog.
constexpr const char* kSchemas[] = {"tarco", "tarco_fis", "tarco_ven", "tarco_fin", "tarco_rh"};

void createRoutines(sqlite3* db)
{
    for (const Routine& routine : kRoutines) {
        // For example, "tarco.pkg_tarco.get_empresa" becomes "tarco__pkg_tarco__get_empresa". The
        // first failure throws, and any functions created before it stay on the connection.
        const QByteArray name = mangledName(QString::fromLatin1(routine.dottedName)).toUtf8();
        // No step, final or destroy callbacks are given, so each routine is a plain scalar
        // function with no user data.
        const int rc = platform::db::sqlite::createFunction(db, name.constData(), routine.argumentCount,
                                                            SQLITE_UTF8 | routine.flags, nullptr, routine.function,
                                                            nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            throw DbError(QString::fromUtf8(sqlite3_errmsg(db)));
    }
}

void prepareHostConnection(sqlite3* db)
{
    // The routines are created first, so they already exist when the session script runs.
    createRoutines(db);
    // The script is read once per process. If sqlScript throws, the static is not initialised and
    // the next connection tries again.
    static const QString sessionObjects = QString::fromUtf8(sqlScript(QStringLiteral("session.sql")));
    platform::db::sqlite::exec(db, sessionObjects);
}

} // namespace

QString mangledName(const QString& dottedName)
{
    // For example, " TARCO.Pkg_Erro.MENSAGEM_ERRO" becomes "tarco__pkg_erro__mensagem_erro"; the
    // result is trimmed and lower-cased.
    return dottedName.trimmed().toLower().replace(QLatin1Char('.'), QLatin1String("__"));
}

QStringList schemaNames()
{
    QStringList names;
    for (const char* schema : kSchemas)
        names << QString::fromLatin1(schema);
    return names;
}

QStringList routineNames()
{
    QStringList names;
    for (const Routine& routine : kRoutines)
        names << QString::fromLatin1(routine.dottedName);
    return names;
}

void install()
{
    static std::once_flag once;
    // If the lambda throws, the flag stays unset and a later install() runs it again. The
    // extension is added last, after the catalog knows all the names.
    std::call_once(once, [] {
        platform::db::Catalog& catalog = platform::db::Catalog::instance();
        for (const QString& schema : schemaNames())
            catalog.addSchema(schema);
        for (const QString& routine : routineNames())
            catalog.addRoutine(routine);
        platform::db::sqlite::addExtension(QStringLiteral("hostdb"), prepareHostConnection);
    });
}

} // namespace hostdb
