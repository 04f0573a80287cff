// Phase 2's reading by the workers themselves, each reading its own ranges
// of the file at offsets: the chunks are the whole pieces of the file's
// text, in its order, as the reading on one thread delivers them, also where
// a range ends in a long line, a carriage return or a Ctrl-Z; the reads are
// made by the workers, at offsets, never through the file's stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/file_access.h"
#include "common/piece_reader.h"
#include "common/pieces.h"
#include "common/platform.h"
#include "common/platform_portable.h"
#include "scan/chunk_workers.h"
#include "scan/offset_workers.h"
#include "scan/scan_in_parallel.h"
#include "support.h"

namespace {

// ---- A file in memory that is read at offsets, and logs who read what ----

struct offset_file {
    std::string bytes;
    bool translates = false;  // as Windows text streams do (platform_portable.h)
    std::size_t fail_at = static_cast<std::size_t>(-1);
    // The read of the range at this offset waits (a few seconds at most)
    // until this many more reads are made, so that ranges past the end of
    // the text are read before that end is known.
    std::uint64_t hold_read_at = static_cast<std::uint64_t>(-1);
    std::size_t hold_read_for = 0;
    std::mutex lock;
    std::condition_variable read_one;
    std::vector<std::pair<std::uint64_t, std::thread::id>> reads_at;
    std::size_t stream_reads = 0;
};

offset_file* the_file;

std::ptrdiff_t read_through_stream(file_id /*file*/, char* /*buffer*/, std::size_t /*size*/) {
    std::lock_guard<std::mutex> held(the_file->lock);
    ++the_file->stream_reads;
    return -1;
}

std::ptrdiff_t write_nothing(file_id /*file*/, const char* /*bytes*/, std::size_t /*size*/) { return -1; }
bool close_nothing(file_id /*file*/) { return true; }
bool no_pipe(file_id /*file*/) { return false; }
file_id open_nothing(const char* /*name*/, open_mode /*mode*/) { return NO_FILE; }

// The bytes from `offset` on, up to a failure at `fail_at`, translated as
// the platform's read_at does where text streams translate.
range_read read_memory_at(file_id /*file*/, char* buffer, std::size_t size, std::uint64_t offset) {
    offset_file& file = *the_file;
    {
        std::unique_lock<std::mutex> held(file.lock);
        file.reads_at.emplace_back(offset, std::this_thread::get_id());
        file.read_one.notify_all();
        std::size_t reads = file.reads_at.size();
        if (offset == file.hold_read_at)
            (void)file.read_one.wait_for(held, std::chrono::seconds(5),
                                         [&] { return file.reads_at.size() >= reads + file.hold_read_for; });
    }
    range_read got{0, 0, false, false};
    if (offset >= file.bytes.size()) return got;
    auto from = static_cast<std::size_t>(offset);
    got.raw = std::min(size, file.bytes.size() - from);
    if (file.fail_at < from + got.raw) {
        got.raw = file.fail_at > from ? file.fail_at - from : 0;
        got.failed = true;
    }
    std::memcpy(buffer, file.bytes.data() + from, got.raw);
    got.text = got.raw;
    if (file.translates) {
        read_translation text = translate_read_bytes(buffer, got.raw);
        got.text = text.size;
        got.text_ended = text.text_ended;
    }
    return got;
}

const file_operations OFFSET_FILE_OPERATIONS{open_nothing, read_through_stream, write_nothing, close_nothing,
                                             no_pipe,      read_memory_at};

// The text a file's bytes make, read on one thread.
std::string text_of(const offset_file& file) {
    std::string text = file.bytes.substr(0, std::min(file.fail_at, file.bytes.size()));
    if (!file.translates) return text;
    read_translation translated = translate_read_bytes(text.data(), text.size());
    text.resize(translated.size);
    return text;
}

// ---- What the workers were given ----

struct scanned {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<std::uint64_t, std::string>> chunks;
    std::set<std::size_t> workers;
    // The calling thread's second chunk (the others start once it has done
    // its first) waits, a few seconds at most, until another worker has
    // scanned one, so that some range is read on another thread however the
    // system runs them.
    bool hold_second = false;
    std::size_t calling_threads_chunks = 0;
};

void record_chunk(void* context, std::size_t worker, std::uint64_t sequence, const piece_span& chunk) {
    auto& seen = *static_cast<scanned*>(context);
    std::unique_lock<std::mutex> held(seen.lock);
    seen.chunks.emplace_back(sequence, std::string(chunk.bytes, chunk.size));
    seen.workers.insert(worker);
    seen.changed.notify_all();
    if (seen.hold_second && worker == 0 && ++seen.calling_threads_chunks == 2) {
        (void)seen.changed.wait_for(held, std::chrono::seconds(5), [&] { return seen.workers.size() > 1; });
    }
}

bool nothing_found(void* /*context*/) { return false; }

offset_outcome scan_file_at_offsets(offset_file& file, const chunk_plan& plan, scanned& seen) {
    the_file = &file;
    file_id id = opened_through(OFFSET_FILE_OPERATIONS, file_id{1});
    chunk_work work{&seen, record_chunk, nothing_found, nullptr};
    return scan_at_offsets(id, plan, work);
}

// The chunks' numbers are 0, 1, 2 and so on, none empty; their pieces,
// taken chunk by chunk in that order, are the text's.
void expect_the_texts_pieces(scanned& seen, const std::string& text, const std::string& label) {
    std::sort(seen.chunks.begin(), seen.chunks.end());
    std::vector<std::string> pieces;
    for (std::size_t i = 0; i < seen.chunks.size(); ++i) {
        EXPECT_EQ(seen.chunks[i].first, i) << label;
        EXPECT_FALSE(seen.chunks[i].second.empty()) << label;
        for (std::string& piece : pieces_of_text(seen.chunks[i].second)) pieces.push_back(std::move(piece));
    }
    EXPECT_EQ(pieces, pieces_of_text(text)) << label;
}

// A range is the chunk's buffer less room for the part of a piece carried
// over: with the least buffer, a range of PIECE_MAX_SIZE bytes.
constexpr std::size_t RANGE = CHUNK_BUFFER_MIN_SIZE - PIECE_MAX_SIZE;

// `bytes` with `inserted` put in at each of `offsets`, counted in the
// result, so that it stands at a range's edge.
std::string with_at(std::string bytes, const std::string& inserted, const std::vector<std::size_t>& offsets) {
    for (std::size_t at : offsets) bytes.insert(std::min(at, bytes.size()), inserted);
    return bytes;
}

struct text_case {
    const char* label;
    std::string bytes;
    bool translates;
};

std::vector<text_case> text_cases() {
    std::string lines = lines_of_every_length();
    std::string one_long_line(20 * RANGE + 17, 'x');
    std::string crs(3 * RANGE, '\r');
    return {
        {"lines of every length", lines, false},
        {"one line over many ranges", one_long_line, false},
        {"a file that ends at a range's edge with a newline", std::string(RANGE - 1, 'y') + "\n", false},
        {"a file that ends at a range's edge inside a line", lines.substr(0, 4 * RANGE), false},
        {"a file of no bytes", "", false},
        {"translated: carriage returns at ranges' edges",
         with_at(lines, "\r", {RANGE - 1, RANGE, 2 * RANGE + 1, 3 * RANGE - 1, 5 * RANGE}), true},
        {"translated: carriage returns and newlines across an edge", with_at(lines, "\r\n", {RANGE - 1, 4 * RANGE - 1}),
         true},
        {"translated: a range of nothing but carriage returns", lines.substr(0, 2 * RANGE + 5) + crs + lines, true},
        {"translated: a long line broken by carriage returns",
         with_at(one_long_line, "\r\r", {RANGE - 2, 3 * RANGE, 7 * RANGE + 100}), true},
        {"translated: a Ctrl-Z as a range's first byte", with_at(lines, "\x1a", {3 * RANGE}), true},
        {"translated: a Ctrl-Z as a range's last byte", with_at(lines, "\x1a", {3 * RANGE - 1}), true},
        {"translated: a Ctrl-Z in a long line", with_at(one_long_line, "\x1a", {5 * RANGE + 3}), true},
        {"translated: a Ctrl-Z in the first range, more after it", with_at(lines, "\x1a\r\x1a", {10}), true},
        {"translated: a Ctrl-Z after a carriage return at an edge", with_at(lines, "\r\x1a", {2 * RANGE - 1}), true},
    };
}

TEST(OffsetWorkers, TheChunksAreTheWholePiecesOfTheText) {
    for (const text_case& c : text_cases()) {
        for (std::size_t workers : {1U, 2U, 4U, 9U}) {
            for (std::size_t chunk_size : {CHUNK_BUFFER_MIN_SIZE, CHUNK_BUFFER_MIN_SIZE + 1, std::size_t{1000}}) {
                std::string label = std::string(c.label) + ", " + std::to_string(workers) + " workers, chunks of " +
                                    std::to_string(chunk_size);
                offset_file file;
                file.bytes = c.bytes;
                file.translates = c.translates;
                // The range where the text ends, from the second on: the
                // workers start once the first is done.
                std::size_t end = c.bytes.find('\x1a');
                std::uint64_t end_range =
                    (c.translates && end != std::string::npos ? end : c.bytes.size()) / (chunk_size - PIECE_MAX_SIZE);
                if (end_range > 0) file.hold_read_at = end_range * (chunk_size - PIECE_MAX_SIZE);
                file.hold_read_for = std::min<std::size_t>(workers - 1, 2);
                scanned seen;
                offset_outcome outcome =
                    scan_file_at_offsets(file, chunk_plan{workers, chunk_size, 0, nullptr, 0}, seen);
                EXPECT_TRUE(outcome.started) << label;
                EXPECT_EQ(outcome.outcome, reading_outcome::whole_file) << label;
                expect_the_texts_pieces(seen, text_of(file), label);
                EXPECT_EQ(file.stream_reads, 0U) << label;
                for (std::size_t worker : seen.workers) EXPECT_LT(worker, workers) << label;
            }
        }
    }
}

// The reads are at the ranges' offsets, each range read once, and a worker
// other than the calling thread reads the ranges it scans.
TEST(OffsetWorkers, EachWorkerReadsItsOwnRanges) {
    offset_file file;
    file.bytes = lines_of_every_length();
    scanned seen;
    seen.hold_second = true;
    constexpr std::size_t CHUNK = 1000;
    offset_outcome outcome = scan_file_at_offsets(file, chunk_plan{4, CHUNK, 0, nullptr, 0}, seen);
    EXPECT_EQ(outcome.outcome, reading_outcome::whole_file);
    expect_the_texts_pieces(seen, file.bytes, "four workers");
    EXPECT_EQ(file.stream_reads, 0U);
    EXPECT_GT(seen.workers.size(), 1U) << "no worker but the calling thread scanned a chunk";
    std::set<std::uint64_t> offsets;
    std::set<std::thread::id> readers;
    for (const auto& [offset, reader] : file.reads_at) {
        EXPECT_EQ(offset % (CHUNK - PIECE_MAX_SIZE), 0U) << offset;
        EXPECT_TRUE(offsets.insert(offset).second) << offset << " read twice";
        readers.insert(reader);
    }
    // Every range up to the file's end, and none but those that could be
    // taken before the end was seen (one for each worker at most).
    std::uint64_t ranges = file.bytes.size() / (CHUNK - PIECE_MAX_SIZE) + 1;
    for (std::uint64_t range = 0; range < ranges; ++range)
        EXPECT_EQ(offsets.count(range * (CHUNK - PIECE_MAX_SIZE)), 1U) << range;
    EXPECT_LE(offsets.size(), ranges + 4);
    EXPECT_GT(readers.size(), 1U) << "every range was read on one thread";
    EXPECT_EQ(readers.count(std::this_thread::get_id()), 1U);
}

// A read that fails ends the text where it failed: the whole pieces before
// it are all scanned, no piece after it is, and the reading says it failed.
TEST(OffsetWorkers, AFailedReadEndsTheChunksAfterTheWholePiecesBeforeIt) {
    std::string lines = lines_of_every_length();
    for (std::size_t fail_at : {std::size_t{0}, RANGE, std::size_t{700}, lines.size() / 2, lines.size() - 1}) {
        for (std::size_t workers : {1U, 4U}) {
            std::string label = "failing at " + std::to_string(fail_at) + ", " + std::to_string(workers) + " workers";
            offset_file file;
            file.bytes = lines;
            file.fail_at = fail_at;
            scanned seen;
            offset_outcome outcome =
                scan_file_at_offsets(file, chunk_plan{workers, CHUNK_BUFFER_MIN_SIZE, 0, nullptr, 0}, seen);
            EXPECT_EQ(outcome.outcome, reading_outcome::read_failed) << label;
            // The pieces that end by the failure, the last of them one that
            // a newline or the piece's size ends.
            std::vector<std::string> expected;
            std::size_t end = 0;
            for (std::string& piece : pieces_of_text(lines)) {
                if (end + piece.size() > fail_at) break;
                end += piece.size();
                expected.push_back(std::move(piece));
            }
            std::sort(seen.chunks.begin(), seen.chunks.end());
            std::string scanned_text;
            for (const auto& chunk : seen.chunks) scanned_text += chunk.second;
            EXPECT_EQ(pieces_of_text(scanned_text), expected) << label;
        }
    }
}

// The memory the workers share and the calling thread's buffer come first:
// without them nothing is read, and the caller reads the file otherwise.
TEST(OffsetWorkers, WithoutTheSharedMemoryNothingIsRead) {
    for (std::size_t refused = 0; refused < 2; ++refused) {
        offset_file file;
        file.bytes = lines_of_every_length();
        scanned seen;
        spare_memory_test_seam seam;
        seam.fail_at = refused;
        offset_outcome outcome =
            scan_file_at_offsets(file, chunk_plan{4, CHUNK_BUFFER_MIN_SIZE, 0, nullptr, 0, &seam}, seen);
        EXPECT_FALSE(outcome.started) << refused;
        EXPECT_TRUE(file.reads_at.empty()) << refused;
        EXPECT_TRUE(seen.chunks.empty()) << refused;
    }
}

// A file known to be past the threshold is read on every processor from its
// first byte, but gets no more workers than its size pays for: one for each
// BYTES_PER_WORKER bytes. A threshold of 0 asks for every worker whatever
// the size, and a file below the threshold keeps it (its reading thread
// scans alone up to it).
TEST(OffsetWorkers, AFileGetsNoMoreWorkersThanItsSizePaysFor) {
    struct size_case {
        std::uint64_t size;
        std::size_t threshold;
        std::size_t workers;
        std::size_t threshold_for_file;
    };
    const std::uint64_t per = BYTES_PER_WORKER;
    const std::vector<size_case> cases = {
        {PARALLEL_SCAN_THRESHOLD - 1, PARALLEL_SCAN_THRESHOLD, 15, PARALLEL_SCAN_THRESHOLD},
        {PARALLEL_SCAN_THRESHOLD, PARALLEL_SCAN_THRESHOLD, PARALLEL_SCAN_THRESHOLD / BYTES_PER_WORKER, 0},
        {5 * per + per / 2, PARALLEL_SCAN_THRESHOLD, 5, 0},
        {15 * per, PARALLEL_SCAN_THRESHOLD, 15, 0},
        {100 * per, PARALLEL_SCAN_THRESHOLD, 15, 0},
        {1, 0, 15, 0},
        {5 * per, 0, 15, 0},
    };
    scratch_dir dir;
    for (const size_case& c : cases) {
        std::string path = dir.file("input.c");
        write_sparse_file(path, c.size - 1, "\n");
        scan_plan plan = plan_for_processors(15);
        plan.threshold = c.threshold;
        scan_plan for_file = plan_for_file(plan, path.c_str());
        EXPECT_EQ(for_file.workers, c.workers) << c.size << " bytes, threshold " << c.threshold;
        EXPECT_EQ(for_file.threshold, c.threshold_for_file) << c.size << " bytes, threshold " << c.threshold;
        EXPECT_EQ(for_file.chunk_size, plan.chunk_size);
    }
}

// Any request of a worker's thread or buffer may be refused: the others, the
// calling thread at the least, read and scan the whole text.
TEST(OffsetWorkers, AWorkerWithoutItsThreadOrBufferTakesNoRange) {
    std::string lines = lines_of_every_length();
    for (bool from_then_on : {false, true}) {
        for (std::size_t refused = 2; refused < 12; ++refused) {
            std::string label = (from_then_on ? "every request from " : "request ") + std::to_string(refused);
            offset_file file;
            file.bytes = lines;
            scanned seen;
            spare_memory_test_seam seam;
            seam.fail_at = refused;
            seam.fail_from_then_on = from_then_on;
            offset_outcome outcome =
                scan_file_at_offsets(file, chunk_plan{6, CHUNK_BUFFER_MIN_SIZE, 0, nullptr, 0, &seam}, seen);
            EXPECT_TRUE(outcome.started) << label;
            EXPECT_EQ(outcome.outcome, reading_outcome::whole_file) << label;
            expect_the_texts_pieces(seen, lines, label);
        }
    }
}

// The platform's own reads at offsets make the text its stream makes: on
// Windows the translated text, whatever stands at the ranges' edges.
TEST(OffsetWorkers, ThePlatformsReadsAtOffsetsMakeItsStreamsText) {
    for (const text_case& c : text_cases()) {
        scratch_dir dir;
        std::string name = dir.file("input");
        write_file(name, c.bytes);
        std::string streamed;
        {
            file_id file = open_stream(file_access{}, name.c_str(), open_mode::read);
            ASSERT_NE(file, NO_FILE) << c.label;
            char part[100];
            std::ptrdiff_t got = 0;
            while ((got = read_stream(file, part, sizeof part)) > 0)
                streamed.append(part, static_cast<std::size_t>(got));
            close_input(file);
        }
        file_id file = open_stream(file_access{}, name.c_str(), open_mode::read);
        ASSERT_TRUE(reads_at_offsets(file)) << c.label;
        scanned seen;
        chunk_work work{&seen, record_chunk, nothing_found, nullptr};
        offset_outcome outcome = scan_at_offsets(file, chunk_plan{4, CHUNK_BUFFER_MIN_SIZE, 0, nullptr, 0}, work);
        close_input(file);
        EXPECT_EQ(outcome.outcome, reading_outcome::whole_file) << c.label;
        expect_the_texts_pieces(seen, streamed, c.label);
    }
}

}  // namespace
