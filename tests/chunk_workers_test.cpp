// Phase 2's reading in chunks handed to worker threads: every whole piece of
// the file is scanned once, in a chunk that begins where a piece begins;
// the file is read to its end whatever the workers find; a read that fails
// part-way is reported after the whole pieces before it were scanned.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "common/chunk_reader.h"
#include "common/file_access.h"
#include "common/piece_reader.h"
#include "scan/chunk_workers.h"
#include "support.h"

namespace {

// What the workers were given.
struct scanned {
    std::mutex lock;
    std::vector<std::string> chunks;
    std::vector<std::size_t> workers;
    std::vector<std::uint64_t> sequences;
    std::atomic<std::size_t> chunks_until_all_found{static_cast<std::size_t>(-1)};
    // Workers numbered from this on cannot scan, as when their memory is
    // not to be had.
    std::size_t refused_from = MAX_CHUNK_WORKERS;
};

void record_chunk(void* context, std::size_t worker, std::uint64_t sequence, const piece_span& chunk) {
    auto& seen = *static_cast<scanned*>(context);
    EXPECT_LT(worker, seen.refused_from);
    std::lock_guard<std::mutex> held(seen.lock);
    seen.chunks.emplace_back(chunk.bytes, chunk.size);
    seen.workers.push_back(worker);
    seen.sequences.push_back(sequence);
    if (seen.chunks_until_all_found > 0) --seen.chunks_until_all_found;
}

bool start_unless_refused(void* context, std::size_t worker) {
    return worker < static_cast<scanned*>(context)->refused_from;
}

bool everything_found(void* context) { return static_cast<scanned*>(context)->chunks_until_all_found == 0; }

reading_outcome scan_text_in_chunks(const std::string& text, std::size_t fail_at, const chunk_plan& plan, scanned& seen,
                                    std::size_t read_chunk = 1000) {
    static chunk_reader reader;
    file_id file = failing_read_stream(text, fail_at, read_chunk);
    start_chunk_reading(reader, file);
    // Null where no worker refuses, as the work may leave it.
    chunk_work work{&seen, record_chunk, everything_found,
                    seen.refused_from < MAX_CHUNK_WORKERS ? start_unless_refused : nullptr};
    reading_outcome outcome = scan_in_chunks(reader, plan, work);
    close_input(file);
    return outcome;
}

// The chunks put back in the order of their numbers, which must be 0, 1, 2
// and so on.
std::string chunks_in_order(const scanned& seen) {
    std::vector<std::string> ordered(seen.chunks.size());
    for (std::size_t i = 0; i < seen.chunks.size(); ++i) {
        std::uint64_t at = seen.sequences[i];
        EXPECT_LT(at, ordered.size());
        if (at < ordered.size()) ordered[static_cast<std::size_t>(at)] = seen.chunks[i];
    }
    std::string text;
    for (const std::string& chunk : ordered) text += chunk;
    return text;
}

std::vector<std::string> pieces_of_chunks(const std::vector<std::string>& chunks) {
    std::vector<std::string> pieces;
    for (const std::string& chunk : chunks) {
        EXPECT_FALSE(chunk.empty());
        for (std::string& piece : pieces_of_text(chunk)) pieces.push_back(std::move(piece));
    }
    return pieces;
}

TEST(ChunkWorkers, EveryPieceIsScannedOnceInAChunkOfWholePieces) {
    std::string text = lines_of_every_length();
    std::vector<std::string> expected = pieces_of_text(text);
    std::sort(expected.begin(), expected.end());
    struct plan_case {
        const char* label;
        chunk_plan plan;
    };
    const std::vector<plan_case> cases = {
        {"one worker, small chunks", {1, CHUNK_BUFFER_MIN_SIZE, 0, nullptr, 0}},
        {"four workers, small chunks", {4, CHUNK_BUFFER_MIN_SIZE, 0, nullptr, 0}},
        {"eight workers, chunks of 1000 bytes", {8, 1000, 0, nullptr, 0}},
        {"threshold past the file's end", {4, 1000, text.size() + 1, nullptr, 0}},
        {"one chunk for the whole file", {4, text.size() + 1, 0, nullptr, 0}},
        {"three workers, twice as many chunks in memory", {3, 1000, 0, nullptr, 7}},
        {"one worker, three chunks in memory", {1, CHUNK_BUFFER_MIN_SIZE, 0, nullptr, 3}},
    };
    for (const plan_case& c : cases) {
        scanned seen;
        reading_outcome outcome = scan_text_in_chunks(text, text.size() + 1, c.plan, seen);
        EXPECT_EQ(outcome, reading_outcome::whole_file) << c.label;
        std::vector<std::string> pieces = pieces_of_chunks(seen.chunks);
        std::sort(pieces.begin(), pieces.end());
        EXPECT_EQ(pieces, expected) << c.label;
        // Numbered in the file's order, whichever worker scanned them.
        EXPECT_EQ(chunks_in_order(seen), text) << c.label;
        for (std::size_t worker : seen.workers) EXPECT_LT(worker, c.plan.workers) << c.label;
        if (c.plan.threshold > text.size()) {
            for (std::size_t worker : seen.workers) EXPECT_EQ(worker, 0U) << c.label;
        }
    }
}

// Work that takes each chunk's findings in the file's order: each scan
// waits for the scans of the chunks before it to end. The chunks must be
// taken in the file's order for that to end; a wait that lasts seconds is
// taken for one that never would.
struct ordered_scans {
    std::mutex lock;
    std::condition_variable turn;
    std::uint64_t next = 0;
    bool waited_too_long = false;
    std::size_t refused_from = MAX_CHUNK_WORKERS;  // as in `scanned`
};

void scan_in_turn(void* context, std::size_t worker, std::uint64_t sequence, const piece_span& /*chunk*/) {
    auto& scans = *static_cast<ordered_scans*>(context);
    EXPECT_LT(worker, scans.refused_from);
    std::unique_lock<std::mutex> held(scans.lock);
    if (!scans.turn.wait_for(held, std::chrono::seconds(5), [&] { return scans.next == sequence; }))
        scans.waited_too_long = true;
    ++scans.next;
    scans.turn.notify_all();
}

bool nothing_found(void* /*context*/) { return false; }

bool start_in_turn(void* context, std::size_t worker) {
    return worker < static_cast<ordered_scans*>(context)->refused_from;
}

TEST(ChunkWorkers, ChunksAreTakenInTheFilesOrder) {
    // A file of two chunks, the first of them handed out while the second
    // is read, and a file of many.
    for (const std::string& text : {lines_of_every_length().substr(0, 800), lines_of_every_length()})
        for (const chunk_plan& plan :
             {chunk_plan{2, CHUNK_BUFFER_MIN_SIZE, 0, nullptr, 0}, chunk_plan{4, 1000, 0, nullptr, 0},
              chunk_plan{8, CHUNK_BUFFER_MIN_SIZE, 3000, nullptr, 0}, chunk_plan{3, 1000, 0, nullptr, 7}}) {
            static chunk_reader reader;
            file_id file = failing_read_stream(text, text.size() + 1, 1000);
            start_chunk_reading(reader, file);
            ordered_scans scans;
            chunk_work work{&scans, scan_in_turn, nothing_found, nullptr};
            EXPECT_EQ(scan_in_chunks(reader, plan, work), reading_outcome::whole_file);
            close_input(file);
            EXPECT_FALSE(scans.waited_too_long) << plan.workers << " workers, chunks of " << plan.chunk_size;
        }
}

// A worker that cannot start (its memory is not to be had) ends before it
// takes any chunk, and no more are started: the others, the reading thread
// the last of them, scan every piece once, and chunks that wait for their
// turn still get it.
TEST(ChunkWorkers, AWorkerThatCannotStartCostsTheRunNoChunk) {
    std::string text = lines_of_every_length();
    std::vector<std::string> expected = pieces_of_text(text);
    std::sort(expected.begin(), expected.end());
    for (std::size_t refused_from : {1U, 2U, 3U}) {
        std::string label = "workers from " + std::to_string(refused_from) + " on refuse";
        for (const chunk_plan& plan :
             {chunk_plan{4, CHUNK_BUFFER_MIN_SIZE, 0, nullptr, 0}, chunk_plan{6, 1000, 0, nullptr, 13}}) {
            scanned seen;
            seen.refused_from = refused_from;
            EXPECT_EQ(scan_text_in_chunks(text, text.size() + 1, plan, seen), reading_outcome::whole_file) << label;
            std::vector<std::string> pieces = pieces_of_chunks(seen.chunks);
            std::sort(pieces.begin(), pieces.end());
            EXPECT_EQ(pieces, expected) << label;
            EXPECT_EQ(chunks_in_order(seen), text) << label;
            for (std::size_t worker : seen.workers) EXPECT_LT(worker, refused_from) << label;

            static chunk_reader reader;
            file_id file = failing_read_stream(text, text.size() + 1, 1000);
            start_chunk_reading(reader, file);
            ordered_scans scans;
            scans.refused_from = refused_from;
            chunk_work work{&scans, scan_in_turn, nothing_found, start_in_turn};
            EXPECT_EQ(scan_in_chunks(reader, plan, work), reading_outcome::whole_file) << label;
            close_input(file);
            EXPECT_FALSE(scans.waited_too_long) << label << ", in turn";
        }
    }
}

// Once everything is found no chunk is scanned any more, but the file is
// still read to its end: a read that fails there fails the reading.
TEST(ChunkWorkers, AReadFailureAfterEverythingIsFoundIsStillSeen) {
    std::string text = lines_of_every_length();
    for (std::size_t workers : {1U, 3U}) {
        scanned seen;
        seen.chunks_until_all_found = 1;
        reading_outcome outcome = scan_text_in_chunks(text, text.size() - 10,
                                                      chunk_plan{workers, CHUNK_BUFFER_MIN_SIZE, 0, nullptr, 0}, seen);
        EXPECT_EQ(outcome, reading_outcome::read_failed) << workers;
        EXPECT_LE(seen.chunks.size(), workers + 1) << workers;
    }
}

// A failed read drops the piece being read; the whole pieces before it are
// all scanned, as the one-piece reader delivers them before the failure.
TEST(ChunkWorkers, TheWholePiecesBeforeAFailedReadAreScanned) {
    std::string text = lines_of_every_length();
    for (std::size_t fail_at : {std::size_t{0}, std::size_t{700}, text.size() / 2, text.size() - 1}) {
        std::vector<std::string> expected;
        {
            static piece_reader reader;
            file_id file = failing_read_stream(text, fail_at, 1000);
            start_reading(reader, file);
            line_piece piece{};
            while (next_piece(reader, piece) == piece_status::piece) expected.emplace_back(piece.bytes, piece.size);
            close_input(file);
        }
        std::sort(expected.begin(), expected.end());
        scanned seen;
        reading_outcome outcome =
            scan_text_in_chunks(text, fail_at, chunk_plan{4, CHUNK_BUFFER_MIN_SIZE, 0, nullptr, 0}, seen);
        EXPECT_EQ(outcome, reading_outcome::read_failed) << fail_at;
        std::vector<std::string> pieces = pieces_of_chunks(seen.chunks);
        std::sort(pieces.begin(), pieces.end());
        EXPECT_EQ(pieces, expected) << fail_at;
    }
}

}  // namespace
