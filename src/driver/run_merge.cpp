#include "driver/run_merge.h"

#include "common/messages.h"
#include "common/platform.h"
#include "library/name_table.h"
#include "output/write_output.h"
#include "scan/scan_input.h"

int run_merge(int argument_count, const char* const* arguments) {
    // With /dev/stdout or the file that standard output is redirected to as
    // output, messages printed there would be mixed into the output.
    if (argument_count >= 4 && shares_standard_output(arguments[3])) send_messages_to_standard_error();
    print_banner();
    if (argument_count < 4) {
        print_usage();
        return 1;
    }
    const char* library = arguments[1];
    const char* input = arguments[2];
    const char* output = arguments[3];
    if (index_library(library) != PHASE_DONE) return 1;
    if (scan_input(input) != PHASE_DONE) return 1;
    // Phase 3 empties the output before it reads the library, and phase 4
    // appends to it while it reads the input: refuse before either runs.
    if (check_output_target(library, input, output) != PHASE_DONE) return 1;
    if (write_blocks(library, output) != PHASE_DONE) return 1;
    if (append_input(input, output) != PHASE_DONE) return 1;
    print_success();
    return 0;
}
