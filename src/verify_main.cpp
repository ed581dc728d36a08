/*
 * Hands the command line to verify_main and returns its status.
 */
#include "verify/verify_program.h"

int main(int argc, char** argv) { return verify_main(argc, argv); }
