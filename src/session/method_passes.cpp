#include "session/method_passes.h"

#include "session/session.h"

namespace {

int16_t written_passes()
{
    if (session.method_dod == 1) return dod_passes;
    if (session.method_vsitr == 1) return vsitr_passes;
    if (session.method_schneier == 1) return schneier_passes;
    if (session.method_gutmann == 1) return gutmann_passes;
    if (session.method_rcmp == 1) return rcmp_passes;
    return session.custom_passes;
}

}

int16_t method_pass_count() { return int16_t(written_passes() + compare_passes_added()); }

int16_t compare_passes_added()
{
    if (session.read_back_mode != 1 || session.method_rcmp == 1) return 0;
    return written_passes() > 0 ? 1 : 0;
}
