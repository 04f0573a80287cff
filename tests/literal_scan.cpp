#include "literal_scan.h"

#include "common/messages.h"
#include "common/platform.h"
#include "library/name_table.h"
#include "scan/reference_rules.h"

void mark_piece_references_literal(name_table& table, const char* text, std::size_t size, bool trace) {
    for (name_slot slot = 0; slot < table.name_count; ++slot) {
        std::size_t length = table.name_length[slot];
        // Only the first occurrence counts.
        const char* found = find_bytes(text, size, table.names[slot], length);
        if (found == nullptr) continue;
        auto at = static_cast<std::size_t>(found - text);
        if (!is_whole_word(text, size, at, length)) continue;
        if (trace) trace_found_name(table.names[slot], length);
        table.needed[slot] = 1;
    }
}
