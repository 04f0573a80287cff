#include "common/file_access.h"

#include "common/assertions.h"

namespace {

const file_operations& operations_of(file_id file) {
    // Only a file that open_stream (or opened_through) handed out is read,
    // written or closed.
    MURV_ASSERT(file.operations != nullptr && file != NO_FILE);
    return *file.operations;
}

}  // namespace

file_id open_stream(const file_access& files, const char* file_name, open_mode mode) {
    return opened_through(*files.operations, files.operations->open(file_name, mode));
}

file_id opened_through(const file_operations& operations, file_id file) {
    if (file.value == NO_FILE.value) return NO_FILE;
    file.operations = &operations;
    return file;
}

std::ptrdiff_t read_stream(file_id file, char* buffer, std::size_t size) {
    return operations_of(file).read(file, buffer, size);
}

std::ptrdiff_t read_stream_bytes(file_id file, char* buffer, std::size_t size) {
    const file_operations& operations = operations_of(file);
    return (operations.read_bytes != nullptr ? operations.read_bytes : operations.read)(file, buffer, size);
}

bool reads_at_offsets(file_id file) { return operations_of(file).read_at != nullptr; }

range_read read_stream_at(file_id file, char* buffer, std::size_t size, std::uint64_t offset) {
    MURV_ASSERT(reads_at_offsets(file));
    return operations_of(file).read_at(file, buffer, size, offset);
}

std::ptrdiff_t write_stream(file_id file, const char* bytes, std::size_t size) {
    return operations_of(file).write(file, bytes, size);
}

bool close_output_stream(file_id file) { return operations_of(file).close(file); }

void close_input(file_id file) { (void)operations_of(file).close(file); }

bool is_pipe(file_id file) { return operations_of(file).is_pipe(file); }
