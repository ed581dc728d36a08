#include "session/method_passes.h"

#include "session/session.h"

int16_t method_pass_count()
{
    if (session.method_dod == 1) return dod_passes;
    if (session.method_vsitr == 1) return vsitr_passes;
    if (session.method_schneier == 1) return schneier_passes;
    if (session.method_gutmann == 1) return gutmann_passes;
    if (session.method_rcmp == 1) return rcmp_passes;
    return session.custom_passes;
}
