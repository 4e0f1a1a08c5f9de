/*
 * Builds the shared data module. It creates the database component on the alias Data_Base, with
 * its parameter list taken from the deployment settings, and adds an after-connect hook that sets
 * the role, the NLS parameters and the default company. It also sets up the language dispatcher,
 * whose three languages are mapped to Qt locale names, and the localizer, which loads an ini file
 * found beside the executable. Both SetEmpresa and the after-connect hook send the same
 * SET_EMPRESA block through runBlock. DataModule_Library is the global pointer to the single
 * instance.
 */
#include "datamodule_library.h"

#include "platform/core/settings.h"
#include "platform/db/database.h"
#include "platform/db/db_error.h"
#include "platform/db/query.h"
#include "platform/ui/application.h"
#include "platform/ui/language_dispatcher.h"
#include "platform/ui/qt_translations.h"
#include "platform/ui/localizer.h"

#include <QCoreApplication>
#include <QFileInfo>

// Starts null; nothing in this file assigns it.
TDataModule_Library* DataModule_Library = nullptr;

namespace {

using platform::DeploymentSettings;

// The parameter list the connection carries until the host replaces it. It
// counts only when the connection logs in by itself.
QStringList parametersAtLoad()
{
    // The settings are read each time the list is built, which here is once, when the module is
    // constructed.
    auto setting = [](const char* key) { return DeploymentSettings::value(QString::fromLatin1(key)); };
    return {
        QStringLiteral("SERVER NAME=") + setting("database/server_name"),
        QStringLiteral("NET PROTOCOL=TNS"),
        QStringLiteral("OPEN MODE=READ/WRITE"),
        QStringLiteral("SCHEMA CACHE SIZE=8"),
        QStringLiteral("LANGDRIVER=BLLT1PT0"),
        QStringLiteral("SQLQRYMODE=SERVER"),
        QStringLiteral("SQLPASSTHRU MODE=SHARED AUTOCOMMIT"),
        QStringLiteral("SCHEMA CACHE TIME=-1"),
        QStringLiteral("MAX ROWS=-1"),
        QStringLiteral("BATCH COUNT=200"),
        QStringLiteral("ENABLE SCHEMA CACHE=FALSE"),
        QStringLiteral("SCHEMA CACHE DIR="),
        QStringLiteral("ENABLE BCD=FALSE"),
        QStringLiteral("ENABLE INTEGERS=FALSE"),
        QStringLiteral("LIST SYNONYMS=NONE"),
        QStringLiteral("ROWSET SIZE=20"),
        QStringLiteral("BLOBS TO CACHE=6144"),
        QStringLiteral("BLOB SIZE=8192"),
        QStringLiteral("USER NAME=") + setting("database/user_name"),
        QStringLiteral("PASSWORD=") + setting("database/password"),
        QStringLiteral("DEFAULT COMPANY=1"),
    };
}

void runBlock(const QString& statement, double empresa)
{
    // Each call opens its own query on the alias. The block's parameter name must match "empresa",
    // and the code is bound as a float to match Oracle's NUMBER.
    platform::db::Query query(QStringLiteral("Data_Base"));
    query.setSqlText(statement);
    query.paramByName(QStringLiteral("empresa")).setAsFloat(empresa);
    query.execSql();
}

// Shared by the after-connect hook and by SetEmpresa.
const QString kSetEmpresa = QStringLiteral("BEGIN TARCO.PKG_TARCO.SET_EMPRESA(:empresa); END;");

} // namespace

TDataModule_Library::TDataModule_Library(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("DataModule_Library"));

    Database1 = new platform::db::Database(this);
    Database1->setObjectName(QStringLiteral("Database1"));
    Database1->setAliasName(QStringLiteral("Data_Base"));
    Database1->setDriverName(QStringLiteral("ORACLE"));
    Database1->setParams(parametersAtLoad());
    // Database1 is a child of this module, so it cannot call this lambda after the module is
    // destroyed.
    Database1->afterConnect = [this](platform::db::Database& db) { Database1AfterConnect(&db); };

    siLangDispatcher_Main = new platform::ui::LanguageDispatcher(
        {QStringLiteral("Portuguese"), QStringLiteral("Spanish"), QStringLiteral("English")}, this);
    siLangDispatcher_Main->setObjectName(QStringLiteral("siLangDispatcher_Main"));
    // Qt's own dialogs (print, files) speak the dispatcher's language.
    qtTranslations = new platform::ui::QtTranslations(
        *siLangDispatcher_Main,
        {{1, QStringLiteral("pt_BR")}, {2, QStringLiteral("es")}, {3, QStringLiteral("en")}}, this);

    cxLocalizer = new platform::ui::Localizer(this);
    cxLocalizer->setObjectName(QStringLiteral("cxLocalizer"));

    // Runs last, once cxLocalizer exists.
    DataModuleCreate(this);
}

TDataModule_Library::~TDataModule_Library()
{
    Database1->close(); // detaches the host's handle; the host's connection stays open
}

QString TDataModule_Library::localizerFilePath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/traducaodevexpress.ini");
}

void TDataModule_Library::DataModuleCreate(QObject* /*Sender*/)
{
    const QString path = localizerFilePath();
    // A missing file is not an error; the localizer is simply left as constructed.
    if (!QFileInfo::exists(path))
        return;
    try {
        cxLocalizer->loadFromFile(path);
        cxLocalizer->setLanguage(1); // the file's second language, clamped to what it holds
        cxLocalizer->setActive(true);
    } catch (...) {
        // Shown through the application's exception handling; creation goes on
        // with the localizer inactive.
        cxLocalizer->setActive(false);
        // When there is no application instance, the exception is swallowed.
        if (auto* app = platform::ui::Application::instance())
            app->handleException(this, std::current_exception());
    }
}

void TDataModule_Library::Database1AfterConnect(QObject* Sender)
{
    // The hook always passes the Database itself as the Sender, so this cast matches what it
    // receives.
    auto* connection = static_cast<platform::db::Database*>(Sender);
    {
        // The role's password is a deployment setting, never part of the code.
        const QString rolePassword = DeploymentSettings::value(DeploymentSettings::rolePasswordKey());
        // The exception leaves the hook before any SQL runs, so connecting fails without a role.
        if (rolePassword.isEmpty())
            throw platform::db::DbError(QStringLiteral("The password of the database role TARCO_USER is not "
                                                       "configured (setting database/role_password)"));
        platform::db::Query query(QStringLiteral("Data_Base"));
        // The role is set first; the NLS block then runs on the same alias.
        query.setSqlText(QStringLiteral("SET ROLE TARCO_USER IDENTIFIED BY ") + rolePassword);
        query.execSql();
        query.setSqlText(QStringLiteral("BEGIN TARCO.SET_NLS_PARAMETERS; END;"));
        query.execSql();
    }
    double empresa = 1;
    // The value comes from "DEFAULT COMPANY=1" in the load-time list unless the host has replaced
    // the parameters. Text that does not parse falls back to 1, and empresa is set again because a
    // failed parse may have changed it.
    if (!platform::tryStrToFloat(connection->paramValue(QStringLiteral("DEFAULT COMPANY")), empresa))
        empresa = 1;
    runBlock(kSetEmpresa, empresa);
}

void TDataModule_Library::SetEmpresa(double codigo_empresa)
{
    // This sets the company without checking permission; that is left to the caller.
    runBlock(kSetEmpresa, codigo_empresa);
}
