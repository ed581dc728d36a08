#include "wipe/passes.h"

#include "platform/dos.h"
#include "wipe/compare.h"
#include "wipe/fill.h"
#include "wipe/pass_loop.h"
#include "wipe/random_fill.h"

const PassTexts verify_texts{"Verifying", "Warning!", "Do you want to stop?", "Verifying stops.", "Terminade OK."};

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

int16_t compare_pass(WipeSession& ws, DriveRecord& r, bool instead_of_verify)
{
    if (!prepare_range(ws, r)) return pass_stopped;
    start_comparison();
    static const PassTexts texts{"Verifying", "Warning!", "Do you want to stop?", "Verifying stops.", "Terminado OK."};
    return run_passes(ws, r, pass_compare, instead_of_verify ? verify_texts : texts);
}
