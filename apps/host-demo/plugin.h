#pragma once

#include <QString>

class QSqlDatabase;

// The plug-in as a host sees it: a shared library loaded with dlopen and
// its three entry points. Unloading calls LibExit first when the host has
// not. The reference host, the load test and the open/close bench share it.
class Plugin {
public:
    explicit Plugin(const QString& path); // throws std::runtime_error
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    void dbSync(QSqlDatabase& hostConnection);
    void openReport(bool modal);
    void libExit();
    // LibExit when still due, then dlclose; dlclose's result (0: unloaded).
    int unload();

private:
    using DBSyncFn = void (*)(void*, void*, void*);
    using ReportFn = void (*)(void*, bool);
    using LibExitFn = void (*)();

    void* m_handle = nullptr;
    DBSyncFn m_dbSync = nullptr;
    ReportFn m_report = nullptr;
    LibExitFn m_libExit = nullptr;
    bool m_exited = false;
};
