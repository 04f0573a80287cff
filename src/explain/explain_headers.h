// What murv reads from one header line, set beside what its writer most
// likely meant: names read from inside a word (the cursor rule after extra
// blanks), words longer than a name, and names that end in ',' or ';'.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/pieces.h"
#include "explain/explain_lexer.h"
#include "explain/explain_report.h"
#include "library/library_format.h"
#include "library/name_table.h"

// The last name a header line yields, when it runs to the end of the piece:
// if the line goes on, that name was cut there.
struct header_tail {
    bool name_at_end;
    std::size_t length;
    char name[NAME_TOKEN_WIDTH];
};

// Warns about the names of the header line `header`, whose first byte stands
// at `start` of the library, and, in a language, about a comment opener on
// it and the keywords it lists; fills `tail`.
void explain_header_names(report_state& report, const char* library, const line_piece& header, text_place start,
                          text_language language, header_tail& tail);

// The slots in `table` of the names a header line lists, in the order read
// (a name read twice stands twice, one the table does not hold is left
// out), and in `begins` the offset in the piece where each one's reading
// began: the readings that need both walk the line once. Each array has
// room for PIECE_MAX_SIZE.
std::size_t header_slots(const name_table& table, const line_piece& header, std::int16_t* slots, std::uint8_t* begins);
