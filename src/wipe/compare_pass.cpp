// The read-back comparison as a pass of its own, apart from the passes that
// write: a program that only reads (the verifier) links this and not them.
#include "wipe/compare.h"
#include "wipe/pass_loop.h"
#include "wipe/passes.h"

const PassTexts verify_texts{"Verifying", "Warning!", "Do you want to stop?", "Verifying stops.", "Terminade OK."};

int16_t compare_pass(WipeSession& ws, DriveRecord& r, bool instead_of_verify)
{
    if (!prepare_range(ws, r)) return pass_stopped;
    start_comparison();
    static const PassTexts texts{"Verifying", "Warning!", "Do you want to stop?", "Verifying stops.", "Terminado OK."};
    return run_passes(ws, r, pass_compare, instead_of_verify ? verify_texts : texts);
}
