/*
 * Hands the command line to run_merge, whose result becomes the exit status.
 */
#include "driver/run_merge.h"

int main(int argc, char** argv) { return run_merge(argc, argv); }
