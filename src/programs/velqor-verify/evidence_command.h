// velqor-verify's two commands over the workshop's key: --new-key makes it,
// --evidence checks a set against it.
#pragma once
#include "programs/velqor-verify/verify_options.h"

// The exit status: 0 when made, 2 when refused.
int new_key_main(const VerifyOptions& o);
// The exit status: 0 for VALID, 1 for any other verdict, 2 when refused.
int evidence_main(const VerifyOptions& o);
