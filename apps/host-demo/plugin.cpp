/*
 * Loads the plug-in library with dlopen and resolves its three entry points by name, closing the
 * library again if any of them is missing. RTLD_NOW makes unresolved symbols fail at load time.
 * libExit calls LibExit at most once. unload, which the destructor calls, runs libExit before
 * dlclose.
 */
#include "plugin.h"

#include <dlfcn.h>
#include <stdexcept>

namespace {
void* symbol(void* handle, const char* name)
{
    void* address = dlsym(handle, name);
    if (!address)
        throw std::runtime_error(std::string("the plug-in has no entry point ") + name);
    return address;
}
} // namespace

Plugin::Plugin(const QString& path)
{
    m_handle = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle)
        throw std::runtime_error(std::string("cannot load the plug-in: ") + dlerror());
    try {
        m_dbSync = reinterpret_cast<DBSyncFn>(symbol(m_handle, "DBSync"));
        m_report = reinterpret_cast<ReportFn>(symbol(m_handle, "Ex_F_RComissoesFaturamentoLiquidacao"));
        m_libExit = reinterpret_cast<LibExitFn>(symbol(m_handle, "LibExit"));
    } catch (...) {
        dlclose(m_handle);
        throw;
    }
}

Plugin::~Plugin()
{
    unload();
}

void Plugin::dbSync(QSqlDatabase& hostConnection)
{
    // The host connection's address goes in as the second argument; the other two arguments are
    // null.
    m_dbSync(nullptr, &hostConnection, nullptr);
}

void Plugin::openReport(bool modal)
{
    m_report(nullptr, modal);
}

void Plugin::libExit()
{
    if (!m_exited) {
        m_exited = true;
        m_libExit();
    }
}

int Plugin::unload()
{
    if (!m_handle)
        return 0;
    libExit();
    const int result = dlclose(m_handle);
    m_handle = nullptr;
    return result;
}
