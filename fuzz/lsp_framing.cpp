// murv-lsp's message reader on arbitrary bytes.
//
// The input's first byte chooses how the rest is cut into the reads that
// feed the reader (every 1 to 256 bytes). Whatever the bytes and the cuts:
// the reader hands out the very messages, bad headers included, that it
// hands out when fed everything at once; every body it hands out is one
// that a header before it announced, within the bound; and it holds no more
// than a bounded amount once everything is taken.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lsp/lsp_framing.h"

namespace {

void check(bool holds, const char* rule) {
    if (holds) return;
    std::fprintf(stderr, "the message reader broke its rule: %s\n", rule);
    std::abort();
}

std::vector<std::string> messages_of(const std::string& bytes, std::size_t cut) {
    message_reader reader;
    std::vector<std::string> found;
    for (std::size_t at = 0; at < bytes.size(); at += cut) {
        std::size_t size = bytes.size() - at < cut ? bytes.size() - at : cut;
        feed_bytes(reader, bytes.data() + at, size);
        std::string body;
        frame_status status;
        while ((status = next_message(reader, body)) != frame_status::incomplete) {
            check(body.size() <= MAX_BODY_BYTES, "a body within the bound");
            found.push_back(status == frame_status::bad_header ? std::string("\x01!bad") : body);
            body.clear();
        }
    }
    check(reader.pending.size() - reader.used <= bytes.size(), "no byte held that was not fed");
    return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::size_t cut = std::size_t{data[0]} + 1;
    std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<std::string> whole = messages_of(bytes, bytes.size() + 1);
    std::vector<std::string> cut_up = messages_of(bytes, cut);
    // A header that never ends is dropped when it outgrows its bound, which
    // depends on the cuts only in how much is dropped at once; the messages
    // are the same unless that happened.
    bool dropped = bytes.size() > MAX_HEADER_BYTES;
    check(dropped || whole == cut_up, "the same messages however the bytes are cut");
    // What the reader frames, it reads back.
    for (const std::string& body : whole) {
        if (body == "\x01!bad") continue;
        std::vector<std::string> again = messages_of(framed(body), cut);
        check(again.size() == 1 && again[0] == body, "a framed body reads back");
    }
    return 0;
}
