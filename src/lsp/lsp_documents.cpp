#include "lsp/lsp_documents.h"

#include <algorithm>

namespace {

document_store* served = nullptr;

bool is_memory(file_id file) { return file.value < NO_FILE.value; }

file_id open_served(const char* file_name, open_mode mode) {
    if (mode == open_mode::read) {
        auto found = served->texts.find(file_name);
        if (found != served->texts.end()) {
            std::intptr_t handle = served->next_handle--;
            served->readings[handle] = memory_reading{&found->second, 0};
            return file_id{handle};
        }
    }
    return platform_file_operations.open(file_name, mode);
}

std::ptrdiff_t read_served(file_id file, char* buffer, std::size_t size) {
    if (!is_memory(file)) return platform_file_operations.read(file, buffer, size);
    memory_reading& reading = served->readings.at(file.value);
    std::size_t count = std::min(size, reading.text->size() - reading.at);
    std::copy_n(reading.text->data() + reading.at, count, buffer);
    reading.at += count;
    return static_cast<std::ptrdiff_t>(count);
}

std::ptrdiff_t write_served(file_id file, const char* bytes, std::size_t size) {
    if (is_memory(file)) return -1;
    return platform_file_operations.write(file, bytes, size);
}

bool close_served(file_id file) {
    if (!is_memory(file)) return platform_file_operations.close(file);
    served->readings.erase(file.value);
    return true;
}

bool served_is_pipe(file_id file) { return !is_memory(file) && platform_file_operations.is_pipe(file); }

constexpr file_operations SERVED_OPERATIONS{open_served, read_served, write_served, close_served, served_is_pipe};

}  // namespace

const file_operations& serving_documents(document_store& store) {
    served = &store;
    return SERVED_OPERATIONS;
}
