#include "literal_scan.h"

#include "common/messages.h"
#include "common/platform.h"
#include "library/name_table.h"
#include "scan/reference_rules.h"

void mark_piece_references_literal(const char* text, std::size_t size) {
    for (name_slot slot = 0; slot < name_count; ++slot) {
        std::size_t length = name_length[slot];
        // Only the first occurrence counts.
        const char* found = find_bytes(text, size, name_table[slot], length);
        if (found == nullptr) continue;
        auto at = static_cast<std::size_t>(found - text);
        if (!is_whole_word(text, size, at, length)) continue;
        if (trace_enabled) trace_found_name(name_table[slot], length);
        needed[slot] = 1;
    }
}
