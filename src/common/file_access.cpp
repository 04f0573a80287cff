#include "common/file_access.h"

namespace {

const file_operations* operations_in_use = &platform_file_operations;

}  // namespace

file_id open_stream(const char* file_name, open_mode mode) { return operations_in_use->open(file_name, mode); }

std::ptrdiff_t read_stream(file_id file, char* buffer, std::size_t size) {
    return operations_in_use->read(file, buffer, size);
}

std::ptrdiff_t write_stream(file_id file, const char* bytes, std::size_t size) {
    return operations_in_use->write(file, bytes, size);
}

bool close_output_stream(file_id file) { return operations_in_use->close(file); }

void close_input(file_id file) { (void)operations_in_use->close(file); }

bool is_pipe(file_id file) { return operations_in_use->is_pipe(file); }

void set_file_operations(const file_operations* operations) {
    operations_in_use = operations ? operations : &platform_file_operations;
}
