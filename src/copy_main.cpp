/*
 * Hands the command line to copy_main and returns its status.
 */
#include "copy/copy_program.h"

int main(int argc, char** argv) { return copy_main(argc, argv); }
