#include "wipe/pass_loop.h"
#include "wipe/passes.h"

const PassTexts verify_texts{"Verifying", "Warning!", "Do you want to stop?", "Verifying stops.", "Terminade OK."};

// The disk checks its own sectors: nothing is read into memory or compared.
int16_t verify_pass(DriveRecord& r)
{
    if (!prepare_range(r)) return pass_stopped;
    return run_passes(r, pass_verify, verify_texts);
}
