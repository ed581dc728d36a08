/*
 * Settles the range, seeds the random generator ahead of the buffer fill that may draw on it, then
 * leaves the writing to run_passes.
 */
#include "platform/dos.h"
#include "session/session.h"
#include "wipe/fill.h"
#include "wipe/pass_loop.h"
#include "wipe/passes.h"
#include "wipe/random_fill.h"

int16_t overwrite_pass(DriveRecord& r)
{
    if (!prepare_range(r)) return pass_stopped;
    random_seed(uint16_t(calendar_seconds()));
    fill_transfer_buffer();
    static const PassTexts texts{"Limpio", "Aviso!", "Parar Ya?..", "Finalizado.", "Terminado OK."};
    return run_passes(r, pass_overwrite, texts);
}
