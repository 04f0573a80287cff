/*
 * Passes the command line to run_explain and exits with its result.
 */
#include "explain/explain_command.h"

int main(int argc, char** argv) { return run_explain(argc, argv); }
