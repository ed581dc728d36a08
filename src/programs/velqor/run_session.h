// One destruction session on the highlighted disk.
#pragma once

// The session's range cleared and its two disks, the first and the one
// highlighted, probed into the working records with their identification.
void prepare_session_disks();
void run_session();
