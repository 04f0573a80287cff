#include "lsp/lsp_framing.h"

#include <string_view>

namespace {

constexpr std::string_view HEADER_END = "\r\n\r\n";
constexpr std::string_view LENGTH_FIELD = "content-length:";

bool same_ignoring_case(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        char c = text[at];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[at]) return false;
    }
    return true;
}

// A field's value as a plain decimal number within MAX_BODY_BYTES, blanks
// around it allowed.
bool length_value(std::string_view value, std::size_t& length) {
    constexpr std::size_t MAX_DIGITS = 10;  // MAX_BODY_BYTES has fewer
    constexpr std::size_t BASE = 10;
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    if (value.empty() || value.size() > MAX_DIGITS) return false;
    std::size_t number = 0;
    for (char digit : value) {
        if (digit < '0' || digit > '9') return false;
        number = number * BASE + static_cast<std::size_t>(digit - '0');
    }
    if (number > MAX_BODY_BYTES) return false;
    length = number;
    return true;
}

// The value of the one Content-Length field among the header's lines, or
// false when there is none, more than one, or it is no plain decimal number
// within MAX_BODY_BYTES, or a line is no field. Other fields
// (Content-Type) are accepted unread.
bool content_length(std::string_view header, std::size_t& length) {
    bool found = false;
    while (!header.empty()) {
        std::size_t line_end = header.find("\r\n");
        std::string_view line = header.substr(0, line_end);
        header = line_end == std::string_view::npos ? std::string_view{} : header.substr(line_end + 2);
        if (line.find(':') == std::string_view::npos) return false;
        if (line.size() < LENGTH_FIELD.size() || !same_ignoring_case(line.substr(0, LENGTH_FIELD.size()), LENGTH_FIELD))
            continue;
        if (found || !length_value(line.substr(LENGTH_FIELD.size()), length)) return false;
        found = true;
    }
    return found;
}

void drop_used(message_reader& reader) {
    // Compacting only once the handed-out part is large keeps feeding
    // linear however the bytes are cut.
    if (reader.used > 0 && reader.used >= reader.pending.size() / 2) {
        reader.pending.erase(0, reader.used);
        reader.used = 0;
    }
}

}  // namespace

void feed_bytes(message_reader& reader, const char* bytes, std::size_t size) {
    drop_used(reader);
    reader.pending.append(bytes, size);
}

frame_status next_message(message_reader& reader, std::string& body) {
    std::string_view held(reader.pending);
    held.remove_prefix(reader.used);
    std::size_t header_end = held.find(HEADER_END);
    if (header_end == std::string_view::npos) {
        if (held.size() <= MAX_HEADER_BYTES) return frame_status::incomplete;
        reader.pending.clear();
        reader.used = 0;
        return frame_status::bad_header;
    }
    std::size_t length = 0;
    if (header_end > MAX_HEADER_BYTES || !content_length(held.substr(0, header_end), length)) {
        reader.used += header_end + HEADER_END.size();
        return frame_status::bad_header;
    }
    std::size_t body_start = header_end + HEADER_END.size();
    if (held.size() - body_start < length) return frame_status::incomplete;
    body.assign(held.substr(body_start, length));
    reader.used += body_start + length;
    return frame_status::message;
}

std::string framed(const std::string& body) {
    std::string message = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    message += body;
    return message;
}
