#include "library.h"

#include "data/datamodule_library.h"
#include "data/tarco.h"
#include "host/u_erro.h"
#include "hostdb/routines.h"
#include "lookup/pesquisa_global.h"
#include "lookup/pesquisa_global2.h"
#include "lookup/pesquisa_global5.h"
#include "lookup/pesquisa_global5_report.h"
#include "platform/core/datetime.h"
#include "platform/db/database.h"
#include "platform/db/db_error.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/language_dispatcher.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QStringList>
#include <QThread>
#include <cstdio>
#include <dlfcn.h>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

namespace library {

namespace {

enum class Stage { Unloaded, Loaded, Released };
Stage stage = Stage::Unloaded;

// The shared objects in creation order; LibExit walks the same list. Each
// entry empties the object's module-level reference and hands the object over.
std::vector<std::function<QObject*()>>& sharedObjects()
{
    static std::vector<std::function<QObject*()>> objects;
    return objects;
}

template <class T>
void createShared(T*& reference, std::unique_ptr<T> object)
{
    reference = platform::ui::Application::instance()->adopt(std::move(object));
    sharedObjects().push_back([&reference]() -> QObject* { return std::exchange(reference, nullptr); });
}

// The library's own reference to itself from start-up to LibExit: the
// host's dlclose then only drops the host's reference, and the library
// stays mapped while its windows and objects live.
void* selfReference = nullptr;

void holdLibraryLoaded()
{
    Dl_info self{};
    if (!selfReference && dladdr(reinterpret_cast<void*>(&holdLibraryLoaded), &self) && self.dli_fname)
        selfReference = dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD);
}

void letLibraryUnload()
{
    if (selfReference)
        dlclose(std::exchange(selfReference, nullptr));
}

// The component pack's refusal of an unload before its finalisation.
void warnNotReleased()
{
    std::fputs("Need call dxFinalize before free library!\n", stderr);
}

// LibExit's work: each shared object's reference goes first, then the
// object, in creation order; then the application object.
void releaseSharedObjects()
{
    auto* app = platform::ui::Application::instance();
    for (const auto& takeReference : sharedObjects())
        app->release(takeReference());
    sharedObjects().clear();
    delete app;
    stage = Stage::Released;
}

// Runs as the host's QApplication starts going away (a post routine), when
// the host never called LibExit: the library's windows must go while Qt can
// still destroy them, not later as children of the dying application.
void releaseBeforeTheApplicationGoes()
{
    if (stage != Stage::Loaded)
        return;
    warnNotReleased();
    releaseSharedObjects();
}

int languageFrom(const platform::db::Database& db)
{
    bool ok = false;
    const int language = db.paramValue(QStringLiteral("LANGUAGE")).trimmed().toInt(&ok);
    return ok ? language : 1;
}

} // namespace

void StartUp()
{
    if (stage == Stage::Loaded)
        return;
    platform::ui::Application::ensureQApplication();
    hostdb::install(); // the embedded engine's stored routines
    new platform::ui::Application(); // owned by the host's QCoreApplication until LibExit
    createShared(F_PesquisaGlobal, std::make_unique<TF_PesquisaGlobal>());
    createShared(F_PesquisaGlobal2, std::make_unique<TF_PesquisaGlobal2>());
    createShared(F_PesquisaGlobal5, std::make_unique<TF_PesquisaGlobal5>());
    createShared(F_PesquisaGlobal5Report, std::make_unique<TF_PesquisaGlobal5Report>());
    createShared(F_Erro, std::make_unique<TF_Erro>());
    createShared(DataModule_Library, std::make_unique<TDataModule_Library>());
    platform::formatSettings().shortDateFormat = QStringLiteral("dd/mm/yyyy");
    holdLibraryLoaded();
    qAddPostRoutine(releaseBeforeTheApplicationGoes);
    stage = Stage::Loaded;
}

void DBSync(QSqlDatabase* handle)
{
    if (stage != Stage::Loaded)
        throw platform::db::DbError(QStringLiteral("DBSync called outside the library's lifetime"));
    auto* app = platform::ui::Application::instance();
    app->ensureOwnerWindow();
    app->setOnException([](QObject* sender, const std::exception& e) { F_Erro->Translate(sender, e); });

    platform::db::Database& db = *DataModule_Library->Database1;
    if (!handle)
        throw platform::db::DbError(QStringLiteral("DBSync: the database handle is null"));
    db.close();
    db.setHandle(handle);
    QString parameters;
    LeParametrosSessao(parameters);
    db.setHandle(nullptr);
    db.setParams(parameters.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts));
    db.setHandle(handle);
    DataModule_Library->siLangDispatcher_Main->setActiveLanguage(languageFrom(db));
}

void LibExit()
{
    if (stage != Stage::Loaded)
        return;
    qRemovePostRoutine(releaseBeforeTheApplicationGoes);
    releaseSharedObjects();
    letLibraryUnload();
}

void Unloading()
{
    if (stage == Stage::Loaded)
        warnNotReleased();
}

bool startedUp()
{
    return stage == Stage::Loaded;
}

bool released()
{
    return stage == Stage::Released;
}

void requireHostThread(const char* entryPoint)
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        throw std::logic_error(std::string(entryPoint)
                               + " called from another thread than the host's user-interface thread: refused (the "
                                 "library's windows and the host's connection belong to that thread)");
}

} // namespace library
