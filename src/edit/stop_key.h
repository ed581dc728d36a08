// The operator's Esc during a long read of the disk (a search, a save, a
// partition table or a directory of many sectors).
#pragma once

// True when Esc waits, which is then taken; any other key stays queued.
bool stop_key_waiting();

// A read of many requests that on a slow disk may take more than a
// moment: Esc stops it between two requests, and once it has made a few
// a box says what is being read and that Esc stops it.
struct LongRead {
    const char* what;       // code page 437: "Leyendo la tabla de particiones"
    int requests;           // made so far
    bool box_shown;
    bool stopped;           // by Esc
};
// Before each request: false once Esc stopped the read.
bool long_read_step(LongRead& r);
// The box taken down, the screen as before.
void long_read_end(LongRead& r);
