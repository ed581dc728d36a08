// One destruction session on the highlighted disk.
#pragma once

void run_session();
