// The plug-in's three entry points. On 32-bit x86 they take their arguments
// in EAX, EDX and ECX (regparm(3)), left to right; elsewhere the platform's C
// convention. None catches errors: they travel back to the host. Each
// refuses first to run on another thread than the host's user-interface
// thread.

#include "library.h"

#include "reports/ven111/u_rcomissoes_faturamento_liquidacao.h"

#include <QSqlDatabase>
#include <cstdio>
#include <exception>

#if defined(__i386__)
#define VEN111_REGISTER_CALL __attribute__((regparm(3)))
#else
#define VEN111_REGISTER_CALL
#endif

#define VEN111_EXPORT extern "C" __attribute__((visibility("default")))

VEN111_EXPORT VEN111_REGISTER_CALL void DBSync(void* /*ignored*/, void* handle, void* /*ignored*/)
{
    library::requireHostThread("DBSync");
    library::DBSync(static_cast<QSqlDatabase*>(handle));
}

VEN111_EXPORT VEN111_REGISTER_CALL void Ex_F_RComissoesFaturamentoLiquidacao(void* /*ignored*/, bool modal)
{
    library::requireHostThread("Ex_F_RComissoesFaturamentoLiquidacao");
    ven111::openCommissionReport(modal);
}

VEN111_EXPORT VEN111_REGISTER_CALL void LibExit()
{
    library::requireHostThread("LibExit");
    library::LibExit();
}

namespace {

__attribute__((constructor)) void onLoad()
{
    try {
        library::StartUp();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ven111: start-up failed: %s\n", e.what());
    }
}

__attribute__((destructor)) void onUnload()
{
    library::Unloading();
}

} // namespace
