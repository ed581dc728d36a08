// The workshop's register, when the machine's configuration names one: each
// saved set is handed over as it is written and sent by the machine on a
// worker of its own, so that nothing the program shows waits on the network.
#pragma once
#include <cstdint>
#include <string>

// Hands over the set just saved under `stem` (its path without extension):
// queued, then sent. Nothing happens when no register is named.
void register_set_saved(const std::string& stem);

// What the screen tells of the latest set handed over, in plain ASCII:
// "Enviado al registro: STEM" once the register confirmed it, else what
// failed. `generation` changes whenever the text does; 0 and an empty text
// while no set was handed over. Never waits on the network.
struct RegisterLine {
    uint32_t generation = 0;
    std::string text;
};
RegisterLine register_line();
