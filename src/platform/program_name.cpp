/*
 * Holds one pointer to the name and hands it back unchanged.
 */
#include "platform/program_name.h"

namespace {

const char* name = "velqor";

}

void set_program_name(const char* program) { name = program; }

const char* program_name() { return name; }
