#include "literal_scan.h"

#include "common/messages.h"
#include "common/platform.h"
#include "library/name_table.h"

namespace {

// The reference rule spelled out here on its own, so that a change to the
// program's rule shows up as a difference instead of being copied: a letter
// or '_' just before an occurrence blocks it, and so does a letter, a digit
// or '_' just after it. A digit before it does not (2sqr refers to sqr);
// bytes 0x80 to 0xFF block nothing, and the piece's ends pass.
bool blocks_before(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

bool blocks_after(unsigned char c) { return blocks_before(c) || (c >= '0' && c <= '9'); }

bool stands_alone(const char* text, std::size_t size, std::size_t at, std::size_t length) {
    std::size_t end = at + length;
    if (at > 0 && blocks_before(static_cast<unsigned char>(text[at - 1]))) return false;
    return end == size || !blocks_after(static_cast<unsigned char>(text[end]));
}

}  // namespace

void mark_piece_references_literal(name_table& table, const char* text, std::size_t size,
                                   const message_sink* trace_to) {
    for (name_slot slot = 0; slot < table.name_count; ++slot) {
        std::size_t length = table.name_length[slot];
        // Only the first occurrence counts.
        const char* found = find_bytes(text, size, table.names[slot], length);
        if (found == nullptr) continue;
        if (!stands_alone(text, size, static_cast<std::size_t>(found - text), length)) continue;
        if (trace_to != nullptr) trace_found_name(*trace_to, table.names[slot], length);
        table.needed[slot] = 1;
    }
}
