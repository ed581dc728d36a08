// The operator's Esc during a long read of the disk (a search, a save).
#pragma once

// True when Esc waits, which is then taken; any other key stays queued.
bool stop_key_waiting();
