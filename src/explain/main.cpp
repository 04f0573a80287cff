#include <new>

#include "common/heap_values.h"
#include "common/platform.h"
#include "explain/explain_command.h"

namespace {

// The C++ library's allocations (the report's records, the tables that
// grow) fail by calling this, on whichever thread ran out, rather than by
// throwing std::bad_alloc, which on a worker thread nothing would catch:
// the failure is then said once, as every other one of murv-explain's, by
// the handler that run_explain sets.
void allocation_failed() { out_of_memory(0); }

}  // namespace

int main(int argc, char** argv) {
    // Before any file is opened: a file of murv-explain's own never takes
    // standard output's descriptor, however the program was started.
    hold_standard_descriptors();
    std::set_new_handler(allocation_failed);
    return run_explain(argc, argv);
}
