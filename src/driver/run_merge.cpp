#include "driver/run_merge.h"

#include "common/heap_values.h"
#include "common/messages.h"
#include "common/platform.h"
#include "scan/scan_input.h"

namespace {

int run_phases(merge_state& run, const char* library, const char* input, const char* output) {
    const run_io& io = run.io;
    bool trace = built_with_trace();
    if (index_library(io, run.table, run.reader, library, trace) != PHASE_DONE) return 1;
    if (scan_input(io, run.table, run.reader, run.scan, input, trace, automaton_options{}, run.plan) != PHASE_DONE)
        return 1;
    // Phase 3 empties the output before it reads the library, and phase 4
    // appends to it while it reads the input: refuse before either runs.
    if (check_output_target(io, library, input, output) != PHASE_DONE) return 1;
    start_output_files(run.output);
    if (write_blocks(io, run.table, run.reader, run.output, library, output) != PHASE_DONE) return 1;
    if (append_input(io, run.reader, run.output, input, output) != PHASE_DONE) return 1;
    print_success(io.messages);
    return 0;
}

}  // namespace

int run_merge_on(merge_state& run, int argument_count, const char* const* arguments) {
    // With /dev/stdout or the file that standard output is redirected to as
    // output, messages printed there would be mixed into the output.
    bool output_is_standard_output = argument_count >= 4 && shares_standard_output(arguments[3]);
    run.io.messages = output_is_standard_output ? messages_to_standard_error() : messages_to_standard_output();
    print_banner(run.io.messages);
    if (argument_count < 4) {
        print_usage(run.io.messages);
        return 1;
    }
    return run_phases(run, arguments[1], arguments[2], arguments[3]);
}

int run_merge(int argument_count, const char* const* arguments) {
    // On the heap, being large, and default-initialized: the table empty,
    // the buffers of the reader and the writer left as they come, to be
    // filled as the files are read, the platform's file operations in use.
    heap_value<merge_state> run = allocate_value<merge_state>();
    run->plan = plan_for_processors(usable_processor_count());
    return run_merge_on(*run, argument_count, arguments);
}
