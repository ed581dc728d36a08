#include "wipe/passes.h"

#include "platform/dos.h"
#include "wipe/fill.h"
#include "wipe/pass_loop.h"
#include "wipe/random_fill.h"

int16_t overwrite_pass(WipeSession& ws, DriveRecord& r)
{
    if (!prepare_range(ws, r)) return pass_stopped;
    random_seed(uint16_t(calendar_seconds()));
    fill_transfer_buffer(ws);
    static const PassTexts texts{"Limpio", "Aviso!", "Parar Ya?..", "Finalizado.", "Terminado OK."};
    return run_passes(ws, r, pass_overwrite, texts);
}

// The disk checks its own sectors: nothing is read into memory or compared.
int16_t verify_pass(WipeSession& ws, DriveRecord& r)
{
    if (!prepare_range(ws, r)) return pass_stopped;
    return run_passes(ws, r, pass_verify, verify_texts);
}
