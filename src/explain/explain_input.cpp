#include "explain/explain_input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>

#include "common/chunk_reader.h"
#include "common/heap_values.h"
#include "common/platform.h"
#include "explain/explain_chunk.h"
#include "explain/explain_places.h"
#include "library/name_table.h"
#include "scan/name_automaton.h"
#include "scan/name_search.h"
#include "scan/scan_in_parallel.h"
#include "scan/shared_automata.h"

namespace {

// Whether the input's uses in code are noted, name by name: for the
// warning about blocks selected by mentions alone, off by default.
bool tracks_code_uses(const input_sources& sources) {
    return lexes(sources.language) && is_enabled(sources.report, warning_kind::non_code_reference);
}

// What the chunks read so far add up to, taken in chunk after chunk in the
// input's order: where the next chunk begins and the seam to it, the names
// referred to (the table's `needed`) with their first references
// (`first_reference`), the warnings in the report, and for each name the first use
// that did not count.
struct input_merge {
    const input_sources& sources;
    const char* input_name;
    piece_place start;
    piece_seam seam;
    seam_cut_reference cut_at_end;  // its place in the file
    uncounted_use uncounted[MAX_NAMES];
    std::uint8_t has_uncounted[MAX_NAMES];
    // How many names have been marked since the automaton was built: names
    // once marked are dropped from it as in phase 2.
    std::size_t newly_marked;
};

// ---- References made by a piece seam ----
void warn_seam_reference(const input_merge& merge, name_slot slot, text_place at, bool at_start) {
    report_state& report = merge.sources.report;
    begin_warning(report, warning_kind::seam_reference, merge.input_name, at, merge.sources.table.name_length[slot]);
    add_quoted_slot(report, slot);
    add_text(report,
             at_start ? " here counts as a reference only because a new 255-byte piece of the line begins right before "
                        "it, inside a longer word"
                      : " here counts as a reference only because its 255-byte piece of the line ends right after it, "
                        "inside a longer word");
    add_text(report, ", so murv selects the block of ");
    add_quoted_slot(report, slot);
    add_text(report, "; break the line so that the word is not cut");
    end_diagnostic(report);
}

// The previous chunk's last piece ends with a reference, and its line goes
// on in this chunk: this chunk's first byte says whether the seam cut it.
void check_cut_at_end(input_merge& merge, const chunk_findings& findings) {
    if (!merge.cut_at_end.open) return;
    merge.cut_at_end.open = false;
    if (seam_cuts_word_before(findings.head, findings.head_size))
        warn_seam_reference(merge, merge.cut_at_end.slot, merge.cut_at_end.place, false);
}

// Whether the chunk begins inside a line, after a piece that ends in a
// letter or '_': a reference at its very start was made by the seam.
bool seam_cuts_word_at_start(const input_merge& merge) {
    return merge.start.offset > 0 && seam_cuts_word_after(merge.seam);
}
// ---- end of the references made by a piece seam ----

// Names split between the previous chunk's last piece and this chunk's
// first, which continues its line.
void examine_chunk_seam(input_merge& merge, const chunk_findings& findings) {
    const name_automaton& automaton = *merge.sources.automaton;
    if (merge.start.offset == 0 || !merge.seam.open || automaton_names(automaton) == 0) return;
    const input_sources& sources = merge.sources;
    bool lexing = lexes(sources.language);
    bool tracking = tracks_code_uses(sources);
    auto wants_uncounted = [&merge](name_slot slot) {
        return merge.sources.table.needed[slot] == 0 && merge.has_uncounted[slot] == 0;
    };
    auto wanted = [&](name_slot slot) {
        return wants_uncounted(slot) || (tracking && sources.references.used_in_code[slot] == 0);
    };
    // In a language, only a use in code is one.
    auto found = [&](name_slot slot, std::size_t begin) {
        if (lexing && merge.seam.tail_class[begin] != code_class::code) return;
        if (tracking) sources.references.used_in_code[slot] = 1;
        if (!wants_uncounted(slot)) return;
        text_place at = place_of(piece_place{merge.start.line, merge.start.offset - NAME_TOKEN_WIDTH}, begin);
        merge.uncounted[slot] = uncounted_use{uncounted_kind::split, false, at, merge.start.offset + 1};
        merge.has_uncounted[slot] = 1;
    };
    find_split_names(automaton, merge.seam, findings.head, findings.head_size, wanted, found);
}

void warn_input_zero(const input_merge& merge, const chunk_event& event) {
    report_state& report = merge.sources.report;
    begin_warning(report, warning_kind::zero_byte, merge.input_name, place_in_file(merge.start, event.place));
    add_text(report, "zero byte: the ");
    add_number(report, event.bytes);
    add_text(report, " bytes from here to ");
    lost_text_end lost = event.lost;
    if (lost.kind == lost_text_kind::piece_end)
        lost.column = place_in_file(merge.start, {event.place.line, lost.column}).column;
    add_lost_text_end(report, lost);
    add_text(report, " are neither searched nor copied; remove it");
    end_diagnostic(report);
}

// A reference that a seam made warns only when it is the name's first in
// the input.
void take_event(const input_merge& merge, const chunk_event& event) {
    if (event.kind == chunk_event_kind::zero_byte) {
        warn_input_zero(merge, event);
        return;
    }
    if (merge.sources.table.needed[event.slot] != 0) return;
    if (event.if_seam_cut && !seam_cuts_word_at_start(merge)) return;
    warn_seam_reference(merge, event.slot, place_in_file(merge.start, event.place),
                        event.kind == chunk_event_kind::seam_start);
}

void take_uncounted(input_merge& merge, const chunk_findings& findings) {
    for (std::size_t i = 0; i < findings.uncounted_count; ++i) {
        const chunk_uncounted& found = findings.uncounted[i];
        if (merge.has_uncounted[found.slot] != 0) continue;
        uncounted_use use = found.use;
        use.place = place_in_file(merge.start, found.use.place);
        use.other_column = place_in_file(merge.start, {found.use.place.line, found.use.other_column}).column;
        if (found.in_first_piece) use.whole_line = use.whole_line && merge.start.offset == 0;
        merge.uncounted[found.slot] = use;
        merge.has_uncounted[found.slot] = 1;
    }
}

void take_references(input_merge& merge, const chunk_findings& findings) {
    const input_sources& sources = merge.sources;
    for (std::size_t i = 0; i < findings.reference_count; ++i) {
        const chunk_reference& found = findings.references[i];
        if (sources.table.needed[found.slot] != 0) continue;
        sources.table.needed[found.slot] = 1;
        sources.references.first[found.slot] = place_in_file(merge.start, found.place);
        sources.references.first_class[found.slot] = found.where;
        ++merge.newly_marked;
    }
}

// Takes in the findings of the chunk that begins where the chunks taken in
// so far end, in the order the reading on one thread comes to them: the
// seam from the previous chunk, then the chunk's warnings, its uses that
// did not count and its references.
void take_chunk(input_merge& merge, const chunk_findings& findings) {
    check_cut_at_end(merge, findings);
    examine_chunk_seam(merge, findings);
    for (std::size_t i = 0; i < findings.event_count; ++i) take_event(merge, findings.events[i]);
    // Past the listed warnings: counted only.
    for (std::uint64_t i = 0; i < findings.zero_bytes_unlisted; ++i) {
        begin_warning(merge.sources.report, warning_kind::zero_byte, merge.input_name,
                      place_in_file(merge.start, {0, 1}));
        end_diagnostic(merge.sources.report);
    }
    take_uncounted(merge, findings);
    const seam_cut_reference& cut = findings.cut_at_end;
    merge.cut_at_end = seam_cut_reference{cut.open && merge.sources.table.needed[cut.slot] == 0, cut.slot,
                                          place_in_file(merge.start, cut.place)};
    take_references(merge, findings);
    merge.seam = findings.seam;
    merge.start = place_in_file(merge.start, findings.end);
}

// ---- The uses that did not count ----
void add_piece_words(report_state& report, bool whole_line) {
    add_text(report, whole_line ? "in its line" : "in its 255-byte piece of the line");
}

void warn_uncounted(const input_merge& merge, name_slot slot) {
    report_state& report = merge.sources.report;
    const uncounted_use& use = merge.uncounted[slot];
    warning_kind kind = use.kind == uncounted_kind::hidden ? warning_kind::hidden_use : warning_kind::split_use;
    begin_warning(report, kind, merge.input_name, use.place, merge.sources.table.name_length[slot]);
    add_quoted_slot(report, slot);
    if (use.kind == uncounted_kind::hidden) {
        add_text(report, " here does not count: only its first occurrence ");
        add_piece_words(report, use.whole_line);
        add_text(report, " is examined, and that one, at column ");
        add_line_column(report, use.other_column);
        add_text(report, ", is not a whole word; move this use to a line of its own");
    } else {
        add_text(report,
                 " here is not found: murv reads long lines in pieces of 255 bytes, and a new piece begins "
                 "inside it, at column ");
        add_line_column(report, use.other_column);
        add_text(report, "; break the line before it");
    }
    end_diagnostic(report);
}

void warn_uncounted_uses(const input_merge& merge) {
    const name_table& table = merge.sources.table;
    std::int16_t order[MAX_NAMES];
    std::size_t count = 0;
    for (name_slot slot = 0; slot < table.name_count; ++slot)
        if (!table.needed[slot] && merge.has_uncounted[slot]) order[count++] = static_cast<std::int16_t>(slot);
    auto comes_before = [&merge](int a, int b) {
        const text_place& x = merge.uncounted[a].place;
        const text_place& y = merge.uncounted[b].place;
        return x.line != y.line ? x.line < y.line : x.column != y.column ? x.column < y.column : a < b;
    };
    std::sort(order, order + count, comes_before);
    for (std::size_t i = 0; i < count; ++i) warn_uncounted(merge, order[i]);
}
// ---- end of the uses that did not count ----

// The automaton over every name, built first, is kept for the library's
// second reading: the one built anew without the marked names is another.
one_thread_automaton start_automaton(input_merge& merge) {
    const input_sources& sources = merge.sources;
    one_thread_automaton automaton{&sources.table, automaton_options{}, sources.automaton.get(),
                                   &sources.shed_automaton, sources.search.get()};
    start_one_thread_automaton(automaton, false);
    merge.newly_marked = 0;
    return automaton;
}

bool zero_bytes_wanted(const input_sources& sources) { return is_enabled(sources.report, warning_kind::zero_byte); }

// On one thread: each read's run of pieces is a chunk, taken in at once,
// and the automaton is built anew without the names marked once that is
// worth it, as in phase 2.
bool read_on_one_thread(explained_file& input, input_merge& merge, explain_failure& failure) {
    const input_sources& sources = merge.sources;
    // On the heap: its findings and flags are some hundreds of kilobytes.
    heap_value<chunk_findings> findings = allocate_value<chunk_findings>();
    heap_value<chunk_reading> reading = allocate_value<chunk_reading>();
    set_up_chunk_reading(*reading, sources.table, sources.table.needed, merge.has_uncounted, zero_bytes_wanted(sources),
                         *findings);
    bool tracking = tracks_code_uses(sources);
    heap_value<trailing_lexer> lexer = allocate_value<trailing_lexer>();
    start_trailing_lexer(*lexer, sources.language, input);
    if (lexes(sources.language)) lex_chunks(*reading, *lexer, sources.references.used_in_code, tracking);
    one_thread_automaton automaton = start_automaton(merge);
    piece_span span{};
    piece_status status = piece_status::piece;
    while (!lexer->failed && (status = read_explained_span(input, span, failure)) == piece_status::piece) {
        read_chunk(*reading, *sources.search, span);
        take_chunk(merge, *findings);
        // When the uses in code are noted, the names marked stay: their
        // uses in code are still looked for.
        if (!tracking) shed_on_one_thread(automaton, merge.newly_marked);
    }
    end_trailing_lexer(*lexer);
    if (lexer->failed) failure = lexer->failure;
    return status != piece_status::failed && !lexer->failed;
}

// ---- On many threads ----
// The reading's work on the scan's driver (scan_in_parallel.h): each chunk
// is read knowing what the chunks taken in before it began tell, then
// taken in, in the input's order. A name is handed in as marked only once
// the chunk that refers to it first is taken in: a chunk before it, still
// being read, must find its own first reference to the name. Every chunk
// begun after that comes after it in the input, so the name may be left
// out of the automata it is read with.
struct ordered_reading {
    static constexpr bool STOPS_WHEN_ALL_MARKED = false;  // every piece tells: lines, zero bytes
    // A worker's chunk reading with its findings, and what was known, as
    // it began its chunk, of the chunks before.
    struct worker_state {
        chunk_reading reading;
        chunk_findings findings;
        std::uint8_t known_marks[MAX_NAMES];  // the names needed before the chunk
        std::uint8_t uncounted_before[MAX_NAMES];
    };
    input_merge* merge;
    chunk_turns turns;
    // What the taking in threw on a worker (the report's text ran out of
    // memory), thrown again on the reading's own thread once every worker
    // is done, as the reading on one thread would have thrown it.
    std::exception_ptr thrown;

    void start_worker(worker_state& own) const {
        std::fill_n(own.known_marks, MAX_NAMES, std::uint8_t{0});
        const input_sources& sources = merge->sources;
        set_up_chunk_reading(own.reading, sources.table, own.known_marks, own.uncounted_before,
                             zero_bytes_wanted(sources), own.findings);
    }
    bool scan_chunk(worker_state& own, name_search& search, std::uint64_t sequence, const piece_span& chunk,
                    shared_automata& shared) {
        // The states passed over for the last chunk's names are not this one's.
        start_search(search, *search.automaton);
        between_turns(turns, [&] {
            std::copy_n(merge->sources.table.needed, MAX_NAMES, own.known_marks);
            std::copy_n(merge->has_uncounted, MAX_NAMES, own.uncounted_before);
        });
        read_chunk(own.reading, search, chunk);
        return in_turn(turns, sequence, [&] {
            try {
                take_chunk(*merge, own.findings);
            } catch (...) {
                if (!thrown) thrown = std::current_exception();
            }
            bool marked = merge->newly_marked > 0;
            if (marked) hand_in_marks(shared, merge->sources.table.needed);
            merge->newly_marked = 0;
            return marked;
        });
    }
};
static_assert(chunk_scan_work<ordered_reading>);

bool read_on_workers(explained_file& input, input_merge& merge, explain_failure& failure) {
    const input_sources& sources = merge.sources;
    start_automaton(merge);
    heap_value<ordered_reading> reading = allocate_value<ordered_reading>();
    reading->merge = &merge;
    start_chunk_turns(reading->turns);
    // The names as the automata are built from them, with flags of their
    // own, which the taking in does not touch.
    heap_value<name_table> names = allocate_value<name_table>();
    *names = sources.table;
    // The reader's buffer is unused by this reading.
    driven_outcome outcome =
        scan_on_workers(*reading, *names, automaton_options{}, *sources.automaton, input.stream, input.name,
                        sources.plan, merge.sources.reader.buffer, [](const std::uint8_t* /*needed*/) {});
    end_chunk_turns(reading->turns);
    // Without the memory of even the reading thread's state on the workers'
    // path nothing was read: the input is read on this thread alone.
    if (!outcome.started) return read_on_one_thread(input, merge, failure);
    if (reading->thrown) std::rethrow_exception(reading->thrown);
    if (outcome.outcome == reading_outcome::whole_file) return true;
    fail_with_error(failure, input.name, outcome.error_number);
    return false;
}
// ---- end of the reading on many threads ----

}  // namespace

bool read_input_references(explained_file& input, const input_sources& sources, explain_failure& failure) {
    for (int slot = 0; slot < sources.table.name_count; ++slot) {
        sources.table.needed[slot] = 0;
        sources.references.used_in_code[slot] = 0;
    }
    if (!open_explained(input, failure)) return false;
    // On the heap: its table of uses is some tens of kilobytes.
    std::unique_ptr<input_merge> merge(
        new input_merge{sources, input.name, first_piece_place(), piece_seam{}, seam_cut_reference{}, {}, {}, 0});
    // A lexed text is read in order, on one thread: a chunk's lexing begins
    // where the chunk before it ended.
    bool one_thread = sources.plan.workers <= 1 || lexes(sources.language);
    bool read = one_thread ? read_on_one_thread(input, *merge, failure) : read_on_workers(input, *merge, failure);
    close_explained(input);
    if (!read) return false;
    warn_uncounted_uses(*merge);
    return true;
}
