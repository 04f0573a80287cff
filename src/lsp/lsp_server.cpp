#include "lsp/lsp_server.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/heap_values.h"
#include "common/narrowing.h"
#include "common/platform.h"
#include "explain/explain.h"
#include "explain/explain_engine.h"
#include "explain/explain_lexer.h"
#include "lsp/lsp_documents.h"
#include "lsp/lsp_explain.h"
#include "lsp/lsp_framing.h"
#include "lsp/lsp_pairing.h"
#include "lsp/lsp_text.h"
#include "scan/reference_rules.h"

using json = nlohmann::json;
using steady_clock = std::chrono::steady_clock;

namespace {

// The protocol's error codes.
constexpr int PARSE_ERROR = -32700;
constexpr int INVALID_REQUEST = -32600;
constexpr int METHOD_NOT_FOUND = -32601;
constexpr int INVALID_PARAMS = -32602;
constexpr int SERVER_NOT_INITIALIZED = -32002;
constexpr int REQUEST_CANCELLED = -32800;

constexpr int DEFAULT_DEBOUNCE_MS = 200;

// The protocol's kind of document synchronization: each change carries
// only the range it replaces.
constexpr int TEXT_SYNC_INCREMENTAL = 2;

// The protocol's kinds of symbols and completions that the server gives.
constexpr int SYMBOL_FUNCTION = 12;
constexpr int COMPLETION_FUNCTION = 3;

// ---- The messages as they arrive ----------------------------------------------
// A thread of its own reads standard input, so that the server can wait for
// the debounce and for new messages at once.

struct incoming {
    bool bad_header;
    std::string body;
};

// The platform's own lock and thread (common/platform.h), which every
// target has, where the C++ library's are missing on some (MinGW's win32
// threads).
struct inbox {
    monitor guard;
    std::deque<incoming> messages;
    bool ended = false;
};

void read_messages(void* argument) {
    inbox& box = *static_cast<inbox*>(argument);
    message_reader reader;
    constexpr std::size_t READ_SIZE = std::size_t{1} << 16;
    std::vector<char> buffer(READ_SIZE);
    for (;;) {
        std::ptrdiff_t read = read_standard_input(buffer.data(), buffer.size());
        std::size_t count = read > 0 ? static_cast<std::size_t>(read) : 0;
        if (count > 0) feed_bytes(reader, buffer.data(), count);
        std::string body;
        frame_status status;
        std::vector<incoming> whole;
        while ((status = next_message(reader, body)) != frame_status::incomplete)
            whole.push_back({status == frame_status::bad_header, std::move(body)});
        enter_monitor(box.guard);
        for (incoming& message : whole) box.messages.push_back(std::move(message));
        if (count == 0) box.ended = true;
        wake_monitor_waiters(box.guard);
        leave_monitor(box.guard);
        if (count == 0) return;
    }
}

// ---- Documents ------------------------------------------------------------------

struct open_document {
    std::string uri;
    std::string path;
    std::string language_id;
    std::string text;  // the editor's text
    // Whether murv reads the editor's text rather than the file's: the
    // editor has changed it, or the file's bytes are UTF-8 and differ from
    // it. A file that is not UTF-8 is read from disk until it is changed,
    // as the editor's text of it has lost its bytes.
    bool changed = false;
};

constexpr int HEX_BASE = 16;
constexpr int FIRST_HEX_LETTER = 10;

std::string percent_decoded(const std::string& text) {
    std::string decoded;
    for (std::size_t at = 0; at < text.size(); ++at) {
        auto hex = [](char c) {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + FIRST_HEX_LETTER;
            if (c >= 'A' && c <= 'F') return c - 'A' + FIRST_HEX_LETTER;
            return -1;
        };
        if (text[at] == '%' && at + 2 < text.size() && hex(text[at + 1]) >= 0 && hex(text[at + 2]) >= 0) {
            decoded += static_cast<char>(hex(text[at + 1]) * HEX_BASE + hex(text[at + 2]));
            at += 2;
        } else {
            decoded += text[at];
        }
    }
    return decoded;
}

// file:///home/x/a%20b.c -> /home/x/a b.c, and file:///C:/x -> C:/x. Any
// other URI is kept as it is: such a document has no file, and is read from
// the editor's text alone.
std::string path_of_uri(const std::string& uri) {
    const std::string scheme = "file://";
    if (uri.compare(0, scheme.size(), scheme) != 0) return uri;
    std::string path = percent_decoded(uri.substr(scheme.size()));
    if (path.size() >= 3 && path[0] == '/' && path[2] == ':') path.erase(0, 1);
    return path;
}

std::string uri_of_path(const std::string& path) {
    static const char* const digits = "0123456789ABCDEF";
    std::string uri = "file://";
    if (!path.empty() && path[0] != '/') uri += '/';
    for (char byte : path) {
        auto c = static_cast<unsigned char>(byte);
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     std::string_view("-._~/:").find(static_cast<char>(c)) != std::string_view::npos;
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += digits[c / HEX_BASE];
            uri += digits[c % HEX_BASE];
        }
    }
    return uri;
}

bool read_whole_file(const std::string& path, std::string& text) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::ostringstream bytes;
    bytes << file.rdbuf();
    if (file.bad()) return false;
    text = bytes.str();
    return true;
}

std::string base_name(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// ---- The server's state ---------------------------------------------------------

// What one program text's explanation left: the library it was paired
// with and the engine's records and selection.
struct text_analysis {
    // cppcheck-suppress unusedStructMember ; read by the lenses, hovers and references
    std::string library;
    explained_pair pair;
};

struct server_state {
    std::FILE* out;
    bool initialized = false;
    bool shut_down = false;
    position_unit unit = position_unit::utf16;
    std::string pairs_option;
    std::vector<std::string> workspace_folders;
    int debounce_ms = DEFAULT_DEBOUNCE_MS;
    std::map<std::string, open_document> documents;  // by URI
    pairs_database database;
    document_store store;
    heap_value<explain_engine> engine;
    bool diagnostics_due = false;
    steady_clock::time_point due_at;
    // Of the last run: each open text's analysis by path, and each
    // library's blocks.
    std::map<std::string, text_analysis> analyses;
    std::map<std::string, std::vector<library_block>> blocks;
    // The bytes murv reads of each file the last run spoke of, for turning
    // its places into the editor's.
    std::map<std::string, std::string> murv_texts;
    std::map<std::string, editor_lines> murv_lines;
};

void send(server_state& server, const json& message) {
    std::string body = message.dump(-1, ' ', false, json::error_handler_t::replace);
    std::string whole = framed(body);
    // A client that is gone cannot be told anything: its input's end
    // ends the server.
    (void)std::fwrite(whole.data(), 1, whole.size(), server.out);
    (void)std::fflush(server.out);
}

void respond(server_state& server, const json& id, json result) {
    send(server, json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

void respond_error(server_state& server, const json& id, int code, const std::string& message) {
    send(server, json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

void notify(server_state& server, const char* method, json params) {
    send(server, json{{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
}

// The bytes murv reads of a file: the editor's text of a document changed
// (or one whose file is gone), else the file's own bytes.
const std::string& murv_text_of(server_state& server, const std::string& path) {
    auto known = server.murv_texts.find(path);
    if (known != server.murv_texts.end()) return known->second;
    std::string text;
    auto held = server.store.texts.find(path);
    if (held != server.store.texts.end())
        text = held->second;
    else
        (void)read_whole_file(path, text);
    server.murv_lines[path] = editor_lines_of(text);
    return server.murv_texts[path] = std::move(text);
}

json position_json(server_state& server, const std::string& path, std::size_t offset) {
    const std::string& text = murv_text_of(server, path);
    editor_position position = position_of_offset(text, server.murv_lines[path], offset, server.unit);
    return json{{"line", position.line}, {"character", position.character}};
}

// The editor's range of a place of murv's (a column of 0: the whole line).
json range_json(server_state& server, const std::string& path, text_place place, std::uint64_t extent) {
    const std::string& text = murv_text_of(server, path);
    std::size_t start =
        offset_of_murv_place(text, server.murv_lines[path], place.line == 0 ? 1 : place.line, place.column);
    std::size_t end =
        place.column == 0 ? text.find('\n', start) : std::min(text.size(), start + static_cast<std::size_t>(extent));
    if (end == std::string::npos) end = text.size();
    return json{{"start", position_json(server, path, start)}, {"end", position_json(server, path, end)}};
}

// ---- Pairing --------------------------------------------------------------------

void load_pairs_database(server_state& server) {
    server.database = pairs_database{};
    std::vector<std::string> candidates;
    if (!server.pairs_option.empty()) {
        candidates.push_back(server.pairs_option);
    } else {
        for (const auto& [uri, document] : server.documents) {
            std::vector<std::string> folders = pairs_database_candidates(document.path);
            candidates.insert(candidates.end(), folders.begin(), folders.end());
        }
    }
    for (const std::string& candidate : candidates) {
        std::string text;
        std::string error;
        if (!read_whole_file(candidate, text)) continue;
        if (parse_pairs_database(text, server.database.pairs, error)) {
            server.database.path = candidate;
            return;
        }
        std::string message = "murv-lsp: ";
        message += candidate;
        message += ": ";
        message += error;
        notify(server, "window/logMessage", {{"type", 1}, {"message", message}});
    }
}

// The libraries in the workspace's folders (*.murv, a bounded walk that
// leaves out hidden folders) and the open ones.
std::vector<std::string> workspace_libraries(const server_state& server) {
    constexpr std::size_t MAX_ENTRIES = 20000;
    std::vector<std::string> libraries;
    for (const std::string& folder : server.workspace_folders) {
        std::error_code error;
        std::size_t seen = 0;
        auto walk = std::filesystem::recursive_directory_iterator(
            folder, std::filesystem::directory_options::skip_permission_denied, error);
        for (auto at = walk; !error && at != std::filesystem::recursive_directory_iterator(); at.increment(error)) {
            if (++seen > MAX_ENTRIES) break;
            std::string name = at->path().filename().string();
            if (at->is_directory(error) && !name.empty() && name[0] == '.') {
                at.disable_recursion_pending();
                continue;
            }
            if (at->path().extension() == ".murv" && at->is_regular_file(error))
                libraries.push_back(at->path().generic_string());
        }
    }
    for (const auto& [uri, document] : server.documents)
        if (is_library({document.path, document.language_id}, server.database)) libraries.push_back(document.path);
    return libraries;
}

struct text_pairing {
    std::string library;  // empty: none
    std::vector<std::string> flags;
};

text_pairing pairing_of_text(const server_state& server, const open_document& document,
                             const std::vector<std::string>& libraries) {
    std::vector<const merge_pair*> pairs = pairs_of_text(server.database, document.path);
    if (!pairs.empty()) return {pairs.front()->library, pairs.front()->flags};
    if (!is_c_family_text({document.path, document.language_id})) return {};
    return {lone_library(libraries), {}};
}

// ".c" or ".cc" when the library's first pair (of the database, or of an
// open text paired with the workspace's one library) is read as C or C++.
std::string language_suffix(const server_state& server, const std::string& library,
                            const std::vector<std::string>& libraries) {
    std::string text;
    std::vector<const merge_pair*> pairs = pairs_of_library(server.database, library);
    if (!pairs.empty()) {
        text = pairs.front()->input;
    } else if (lone_library(libraries) == library) {
        for (const auto& [uri, document] : server.documents)
            if (!is_library({document.path, document.language_id}, server.database) &&
                is_c_family_text({document.path, document.language_id})) {
                text = document.language_id == "cpp" ? "x.cc" : "x.c";
                if (language_of_name(document.path) != text_language::text) text = document.path;
                break;
            }
    }
    switch (language_of_name(text)) {
        case text_language::c: return ".c";
        case text_language::cpp: return ".cc";
        default: return "";
    }
}

std::vector<std::string> flags_of_library(const server_state& server, const std::string& library) {
    std::vector<const merge_pair*> pairs = pairs_of_library(server.database, library);
    return pairs.empty() ? std::vector<std::string>{} : pairs.front()->flags;
}

// ---- Diagnostics ----------------------------------------------------------------

int severity_of(const explained_record& record) {
    switch (record.role) {
        case diagnostic_role::warning: return record.error ? 1 : 2;
        case diagnostic_role::file_note: return 3;
        default: return 4;
    }
}

// What tells a record from another of the same file: where it is and what
// it says.
std::string record_key(const explained_record& record) {
    return std::to_string(record.place.line) + ":" + std::to_string(record.place.column) + ":" + record.text;
}

// The diagnostics of `records` about `path`: each warning with the related
// notes after it, and the notes of their own. Selection notes ("block
// selected by ...") are left to the lenses and hovers.
void collect_diagnostics(server_state& server, const std::vector<explained_record>& records, const std::string& path,
                         const std::string& naming, const std::set<std::string>* already, json& into) {
    for (std::size_t at = 0; at < records.size(); ++at) {
        const explained_record& record = records[at];
        if (record.role == diagnostic_role::related_note || record.file != path) continue;
        if (record.role == diagnostic_role::note) continue;
        if (already != nullptr && already->contains(record_key(record))) continue;
        json diagnostic{{"range", range_json(server, path, record.place, record.extent)},
                        {"severity", severity_of(record)},
                        {"source", "murv-explain"},
                        {"message", naming.empty() ? record.text : record.text + " (with " + naming + ")"}};
        if (record.role == diagnostic_role::warning) diagnostic["code"] = std::string(warning_name(record.kind));
        // The fix-it travels with the diagnostic, which the client hands
        // back when it asks for code actions.
        if (record.fix_column > 0)
            diagnostic["data"] = {
                {"fixIt",
                 {{"range", range_json(server, path, {record.place.line, record.fix_column}, record.fix_extent)},
                  {"newText", record.fix_text}}}};
        json related = json::array();
        for (std::size_t next = at + 1; next < records.size() && records[next].role == diagnostic_role::related_note;
             ++next) {
            const explained_record& note = records[next];
            if (note.file.empty()) continue;
            related.push_back(
                {{"location",
                  {{"uri", uri_of_path(note.file)}, {"range", range_json(server, note.file, note.place, note.extent)}}},
                 {"message", note.text}});
        }
        if (!related.empty()) diagnostic["relatedInformation"] = related;
        into.push_back(std::move(diagnostic));
    }
}

std::set<std::string> record_keys(const std::vector<explained_record>& records, const std::string& path) {
    std::set<std::string> keys;
    for (const explained_record& record : records)
        if (record.file == path && record.role != diagnostic_role::related_note) keys.insert(record_key(record));
    return keys;
}

void report_failure(server_state& server, const std::string& failure) {
    notify(server, "window/logMessage", {{"type", 2}, {"message", "murv-lsp: " + failure}});
}

// Explains every open document again and publishes the diagnostics of each.
void run_diagnostics(server_state& server) {
    load_pairs_database(server);
    server.store.texts.clear();
    server.murv_texts.clear();
    server.murv_lines.clear();
    server.analyses.clear();
    server.blocks.clear();
    for (const auto& [uri, document] : server.documents) {
        // An unchanged document is read from its file, as murv would read
        // it; a changed one, or one whose file is gone, from the editor.
        if (document.changed || std::filesystem::path(document.path).is_relative() ||
            kind_of_file(document.path.c_str()) != file_kind::regular)
            server.store.texts[document.path] = document.text;
    }
    std::vector<std::string> libraries = workspace_libraries(server);
    std::map<std::string, json> diagnostics;
    for (const auto& [uri, document] : server.documents) diagnostics[document.path] = json::array();

    // Each library alone first: its warnings that no text changes.
    std::map<std::string, std::vector<explained_record>> alone;
    for (const auto& [uri, document] : server.documents) {
        if (!is_library({document.path, document.language_id}, server.database)) continue;
        // The library's bodies are read in its texts' language, which the
        // empty stand-in's name gives.
        std::string no_text = document.path + "#no-program-text" + language_suffix(server, document.path, libraries);
        server.store.texts[no_text] = std::string{};
        explained_pair pair = explain_documents(*server.engine, server.store, document.path, no_text,
                                                settings_of_flags(flags_of_library(server, document.path)));
        if (!pair.read) report_failure(server, pair.failure);
        collect_diagnostics(server, pair.records, document.path, "", nullptr, diagnostics[document.path]);
        alone[document.path] = std::move(pair.records);
    }
    for (const auto& [uri, document] : server.documents) {
        if (is_library({document.path, document.language_id}, server.database)) continue;
        text_pairing pairing = pairing_of_text(server, document, libraries);
        if (pairing.library.empty()) continue;
        text_analysis analysis{pairing.library, explain_documents(*server.engine, server.store, pairing.library,
                                                                  document.path, settings_of_flags(pairing.flags))};
        if (!analysis.pair.read) report_failure(server, analysis.pair.failure);
        collect_diagnostics(server, analysis.pair.records, document.path, "", nullptr, diagnostics[document.path]);
        auto library = diagnostics.find(pairing.library);
        if (library != diagnostics.end()) {
            std::set<std::string> keys = record_keys(alone[pairing.library], pairing.library);
            collect_diagnostics(server, analysis.pair.records, pairing.library, base_name(document.path), &keys,
                                library->second);
        }
        server.analyses[document.path] = std::move(analysis);
    }
    for (auto& [path, list] : diagnostics) {
        std::string uri;
        for (const auto& [document_uri, document] : server.documents)
            if (document.path == path) uri = document_uri;
        notify(server, "textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", std::move(list)}});
    }
}

// ---- Names under the cursor -----------------------------------------------------

const std::vector<library_block>& blocks_of(server_state& server, const std::string& library) {
    auto known = server.blocks.find(library);
    if (known != server.blocks.end()) return known->second;
    std::vector<library_block> blocks;
    (void)read_library_blocks(server.store, library, blocks);
    return server.blocks[library] = std::move(blocks);
}

struct cursor_facts {
    open_document* document = nullptr;
    std::string library;  // the library the document's names come from
    std::size_t offset = 0;
    std::string word;
};

// The document, its library and the word (murv's name bytes) at the
// request's position; on a library's header line, the header name there.
bool facts_at_cursor(server_state& server, const json& params, cursor_facts& facts) {
    auto found = server.documents.find(params.at("textDocument").at("uri").get<std::string>());
    if (found == server.documents.end()) return false;
    facts.document = &found->second;
    const std::string& path = facts.document->path;
    if (is_library({path, facts.document->language_id}, server.database)) {
        facts.library = path;
    } else {
        auto analysis = server.analyses.find(path);
        if (analysis == server.analyses.end()) return false;
        facts.library = analysis->second.library;
    }
    const std::string& text = murv_text_of(server, path);
    editor_position position{params.at("position").at("line").get<std::uint64_t>(),
                             params.at("position").at("character").get<std::uint64_t>()};
    facts.offset = offset_of_position(text, server.murv_lines[path], position, server.unit);
    if (facts.library == path) {
        for (const library_block& block : blocks_of(server, path)) {
            std::size_t line_start = offset_of_murv_place(text, server.murv_lines[path], block.header_line, 0);
            for (const header_name_place& name : block.names) {
                std::size_t start = line_start + as_size(name.column - 1);
                if (facts.offset >= start && facts.offset <= start + name.length) {
                    facts.word = name.name;
                    return true;
                }
            }
        }
    }
    std::size_t start = facts.offset;
    std::size_t end = start;
    auto name_byte = [&](std::size_t at) { return is_name_char_after(static_cast<unsigned char>(text[at])); };
    while (start > 0 && name_byte(start - 1)) --start;
    while (end < text.size() && name_byte(end)) ++end;
    facts.word = text.substr(start, end - start);
    return !facts.word.empty();
}

struct block_match {
    const library_block* block = nullptr;
    std::size_t index = 0;
    const header_name_place* name = nullptr;
};

// The block murv takes a name from: the first that provides it.
block_match block_providing(server_state& server, const std::string& library, const std::string& word) {
    const std::vector<library_block>& blocks = blocks_of(server, library);
    for (std::size_t index = 0; index < blocks.size(); ++index) {
        const std::vector<header_name_place>& names = blocks[index].names;
        auto found =
            std::find_if(names.begin(), names.end(), [&](const header_name_place& name) { return name.name == word; });
        if (found != names.end()) return {&blocks[index], index, &*found};
    }
    return {};
}

json header_name_location(server_state& server, const std::string& library, const block_match& match) {
    return {{"uri", uri_of_path(library)},
            {"range", range_json(server, library, {match.block->header_line, match.name->column}, match.name->length)}};
}

// "selected by 'max' (program.c:3)" for each open text the library is
// paired with and that selects the block; "not selected" when none does.
std::string selection_of(server_state& server, const std::string& library, std::size_t index,
                         std::uint64_t header_line) {
    std::string said;
    bool paired = false;
    for (auto& [text, analysis] : server.analyses) {
        if (analysis.library != library) continue;
        paired = true;
        if (index >= analysis.pair.selected.size() || !analysis.pair.selected[index]) continue;
        const std::vector<explained_record>& records = analysis.pair.records;
        for (std::size_t at = 0; at + 1 < records.size(); ++at) {
            const explained_record& note = records[at];
            const explained_record& reference = records[at + 1];
            if (note.role != diagnostic_role::note || note.file != library || note.place.line != header_line ||
                reference.role != diagnostic_role::related_note || reference.file != text)
                continue;
            const std::string& text_bytes = murv_text_of(server, text);
            std::size_t start =
                offset_of_murv_place(text_bytes, server.murv_lines[text], reference.place.line, reference.place.column);
            if (!said.empty()) said += ", ";
            said += "selected by '" + text_bytes.substr(start, static_cast<std::size_t>(reference.extent)) + "' (" +
                    base_name(text) + ":" + std::to_string(reference.place.line) + ")";
            break;
        }
    }
    if (!paired) return "no program text paired";
    return said.empty() ? "not selected" : said;
}

// ---- Requests -------------------------------------------------------------------

json initialize(server_state& server, const json& params) {
    const json& capabilities = params.value("capabilities", json::object());
    if (capabilities.contains("general") && capabilities["general"].contains("positionEncodings")) {
        for (const json& encoding : capabilities["general"]["positionEncodings"])
            if (encoding == "utf-8") server.unit = position_unit::utf8;
    }
    if (params.contains("initializationOptions") && params["initializationOptions"].is_object()) {
        const json& options = params["initializationOptions"];
        if (options.contains("pairs") && options["pairs"].is_string())
            server.pairs_option = options["pairs"].get<std::string>();
        if (options.contains("debounce") && options["debounce"].is_number_integer())
            server.debounce_ms = std::max(0, options["debounce"].get<int>());
    }
    if (params.contains("workspaceFolders") && params["workspaceFolders"].is_array()) {
        for (const json& folder : params["workspaceFolders"])
            server.workspace_folders.push_back(path_of_uri(folder.at("uri").get<std::string>()));
    } else if (params.contains("rootUri") && params["rootUri"].is_string()) {
        server.workspace_folders.push_back(path_of_uri(params["rootUri"].get<std::string>()));
    }
    server.initialized = true;
    return {{"capabilities",
             {{"positionEncoding", server.unit == position_unit::utf8 ? "utf-8" : "utf-16"},
              {"textDocumentSync", {{"openClose", true}, {"change", TEXT_SYNC_INCREMENTAL}}},
              {"definitionProvider", true},
              {"hoverProvider", true},
              {"referencesProvider", true},
              {"documentSymbolProvider", true},
              {"completionProvider", json::object()},
              {"codeLensProvider", {{"resolveProvider", false}}},
              {"codeActionProvider", {{"codeActionKinds", json::array({"quickfix"})}}}}},
            {"serverInfo", {{"name", "murv-lsp"}, {"version", MURV_VERSION_TEXT}}}};
}

json definition(server_state& server, const json& params) {
    cursor_facts facts;
    if (!facts_at_cursor(server, params, facts)) return nullptr;
    block_match match = block_providing(server, facts.library, facts.word);
    if (match.block == nullptr) return nullptr;
    return header_name_location(server, facts.library, match);
}

json hover(server_state& server, const json& params) {
    cursor_facts facts;
    if (!facts_at_cursor(server, params, facts)) return nullptr;
    block_match match = block_providing(server, facts.library, facts.word);
    if (match.block == nullptr) return nullptr;
    std::string value = "```\n" + match.block->header + "\n" + match.block->body_start + "```\n\n" +
                        base_name(facts.library) + ":" + std::to_string(match.block->header_line) + ": " +
                        selection_of(server, facts.library, match.index, match.block->header_line);
    return {{"contents", {{"kind", "markdown"}, {"value", value}}}};
}

json references(server_state& server, const json& params) {
    cursor_facts facts;
    json found = json::array();
    if (!facts_at_cursor(server, params, facts)) return found;
    block_match match = block_providing(server, facts.library, facts.word);
    if (match.block == nullptr) return found;
    if (params.contains("context") && params["context"].value("includeDeclaration", false))
        found.push_back(header_name_location(server, facts.library, match));
    std::set<std::string> texts;
    for (const auto& [text, analysis] : server.analyses)
        if (analysis.library == facts.library) texts.insert(text);
    for (const merge_pair* pair : pairs_of_library(server.database, facts.library)) texts.insert(pair->input);
    for (const std::string& text : texts) {
        const std::string& bytes = murv_text_of(server, text);
        for (std::size_t at = bytes.find(facts.word); at != std::string::npos; at = bytes.find(facts.word, at + 1)) {
            if (!is_whole_word(bytes.data(), bytes.size(), at, facts.word.size())) continue;
            found.push_back({{"uri", uri_of_path(text)},
                             {"range",
                              {{"start", position_json(server, text, at)},
                               {"end", position_json(server, text, at + facts.word.size())}}}});
        }
    }
    return found;
}

json document_symbols(server_state& server, const json& params) {
    json symbols = json::array();
    auto found = server.documents.find(params.at("textDocument").at("uri").get<std::string>());
    if (found == server.documents.end()) return symbols;
    const std::string& path = found->second.path;
    if (!is_library({path, found->second.language_id}, server.database)) return symbols;
    for (const library_block& block : blocks_of(server, path)) {
        std::string name;
        for (const header_name_place& header_name : block.names) name += (name.empty() ? "" : " ") + header_name.name;
        if (name.empty()) name = "(no names)";
        json whole = range_json(server, path, {block.header_line, 0}, 0);
        whole["end"] = range_json(server, path, {block.last_line, 0}, 0)["end"];
        json selection = block.names.empty() ? range_json(server, path, {block.header_line, 0}, 0)
                                             : range_json(server, path, {block.header_line, block.names[0].column},
                                                          block.names[0].length);
        symbols.push_back({{"name", name}, {"kind", SYMBOL_FUNCTION}, {"range", whole}, {"selectionRange", selection}});
    }
    return symbols;
}

json completion(server_state& server, const json& params) {
    json items = json::array();
    auto found = server.documents.find(params.at("textDocument").at("uri").get<std::string>());
    if (found == server.documents.end()) return items;
    auto analysis = server.analyses.find(found->second.path);
    if (analysis == server.analyses.end()) return items;
    const std::string& library = analysis->second.library;
    std::set<std::string> seen;
    for (const library_block& block : blocks_of(server, library))
        for (const header_name_place& name : block.names)
            if (seen.insert(name.name).second)
                items.push_back({{"label", name.name},
                                 {"kind", COMPLETION_FUNCTION},
                                 {"detail", base_name(library) + ":" + std::to_string(block.header_line)}});
    return items;
}

json code_lenses(server_state& server, const json& params) {
    json lenses = json::array();
    auto found = server.documents.find(params.at("textDocument").at("uri").get<std::string>());
    if (found == server.documents.end()) return lenses;
    const std::string& path = found->second.path;
    if (!is_library({path, found->second.language_id}, server.database)) return lenses;
    const std::vector<library_block>& blocks = blocks_of(server, path);
    for (std::size_t index = 0; index < blocks.size(); ++index) {
        std::string title = selection_of(server, path, index, blocks[index].header_line);
        lenses.push_back({{"range", range_json(server, path, {blocks[index].header_line, 0}, 0)},
                          {"command", {{"title", title}, {"command", ""}}}});
    }
    return lenses;
}

// A quick fix for each diagnostic the client hands back that carries
// murv-explain's fix-it.
json code_actions(server_state& /*server*/, const json& params) {
    json actions = json::array();
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    if (!params.contains("context") || !params["context"].contains("diagnostics")) return actions;
    for (const json& diagnostic : params["context"]["diagnostics"]) {
        if (diagnostic.value("source", "") != "murv-explain" || !diagnostic.contains("data") ||
            !diagnostic["data"].is_object() || !diagnostic["data"].contains("fixIt"))
            continue;
        const json& fix = diagnostic["data"]["fixIt"];
        std::string text = fix.value("newText", "");
        actions.push_back(
            {{"title", text.empty() ? "Delete the marked text" : "Write '" + text + "'"},
             {"kind", "quickfix"},
             {"diagnostics", json::array({diagnostic})},
             {"isPreferred", true},
             {"edit", {{"changes", {{uri, json::array({{{"range", fix.at("range")}, {"newText", text}}})}}}}}});
    }
    return actions;
}

void schedule_diagnostics(server_state& server) {
    server.diagnostics_due = true;
    server.due_at = steady_clock::now() + std::chrono::milliseconds(server.debounce_ms);
}

void document_opened(server_state& server, const json& params) {
    const json& item = params.at("textDocument");
    open_document document;
    document.uri = item.at("uri").get<std::string>();
    document.path = path_of_uri(document.uri);
    document.language_id = item.value("languageId", "");
    document.text = item.at("text").get<std::string>();
    std::string disk;
    document.changed = read_whole_file(document.path, disk) && disk != document.text && is_valid_utf8(disk);
    server.documents[document.uri] = std::move(document);
    schedule_diagnostics(server);
}

void document_changed(server_state& server, const json& params) {
    auto found = server.documents.find(params.at("textDocument").at("uri").get<std::string>());
    if (found == server.documents.end()) return;
    // Each change replaces a range of the text as the previous changes
    // left it, or, without a range, the whole text.
    for (const json& change : params.at("contentChanges")) {
        std::string replacement = change.at("text").get<std::string>();
        if (!change.contains("range")) {
            found->second.text = std::move(replacement);
            continue;
        }
        const json& range = change["range"];
        auto position = [](const json& place) {
            return editor_position{place.at("line").get<std::uint64_t>(), place.at("character").get<std::uint64_t>()};
        };
        apply_editor_change(found->second.text, {position(range.at("start")), position(range.at("end"))}, replacement,
                            server.unit);
    }
    found->second.changed = true;
    schedule_diagnostics(server);
}

void document_closed(server_state& server, const json& params) {
    std::string uri = params.at("textDocument").at("uri").get<std::string>();
    if (server.documents.erase(uri) == 0) return;
    notify(server, "textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", json::array()}});
    schedule_diagnostics(server);
}

using request_handler = json (*)(server_state&, const json&);
const std::map<std::string, request_handler>& request_handlers() {
    static const std::map<std::string, request_handler> handlers{
        {"textDocument/definition", definition},   {"textDocument/hover", hover},
        {"textDocument/references", references},   {"textDocument/documentSymbol", document_symbols},
        {"textDocument/completion", completion},   {"textDocument/codeLens", code_lenses},
        {"textDocument/codeAction", code_actions},
    };
    return handlers;
}

// Whether a request comes out of turn (before initialize, after shutdown)
// or was cancelled before it was read, and is answered so.
bool refused_out_of_turn(server_state& server, const json& id, const std::string& method,
                         const std::set<std::string>& cancelled) {
    if (!server.initialized && method != "initialize") {
        respond_error(server, id, SERVER_NOT_INITIALIZED, "the server is not initialized");
    } else if (server.shut_down) {
        respond_error(server, id, INVALID_REQUEST, "the server is shut down");
    } else if (cancelled.contains(id.dump())) {
        respond_error(server, id, REQUEST_CANCELLED, "cancelled");
    } else {
        return false;
    }
    return true;
}

// What one message asks; whether the server goes on (false after `exit`).
bool handle_message(server_state& server, const json& message, const std::set<std::string>& cancelled, int& status) {
    bool is_request = message.contains("id");
    json id = is_request ? message["id"] : json(nullptr);
    if (!message.contains("method")) return true;  // a response to nothing the server asked
    const std::string method = message["method"].get<std::string>();
    json params = message.value("params", json::object());
    if (method == "exit") {
        status = server.shut_down ? 0 : 1;
        return false;
    }
    if (is_request && refused_out_of_turn(server, id, method, cancelled)) return true;
    if ((!server.initialized && method != "initialize") || server.shut_down) return true;
    if (method == "initialize") {
        if (server.initialized) {
            respond_error(server, id, INVALID_REQUEST, "initialize was already asked");
        } else {
            respond(server, id, initialize(server, params));
        }
    } else if (method == "shutdown") {
        server.shut_down = true;
        respond(server, id, nullptr);
    } else if (method == "textDocument/didOpen") {
        document_opened(server, params);
    } else if (method == "textDocument/didChange") {
        document_changed(server, params);
    } else if (method == "textDocument/didClose") {
        document_closed(server, params);
    } else if (auto handler = request_handlers().find(method); handler != request_handlers().end() && is_request) {
        // Answers come from the last diagnostics run: one that is due runs
        // first, so that an answer never speaks of an older text.
        if (server.diagnostics_due) {
            server.diagnostics_due = false;
            run_diagnostics(server);
        }
        respond(server, id, handler->second(server, params));
    } else if (is_request) {
        respond_error(server, id, METHOD_NOT_FOUND, "unknown method " + method);
    }
    return true;
}

// One body as received: its JSON, its shape, then what it asks.
bool handle_body(server_state& server, const std::string& body, const std::set<std::string>& cancelled, int& status) {
    json message = json::parse(body, nullptr, false);
    if (message.is_discarded()) {
        respond_error(server, nullptr, PARSE_ERROR, "the message is not JSON");
        return true;
    }
    bool valid_id = !message.is_object() || !message.contains("id") || message["id"].is_string() ||
                    message["id"].is_number_integer();
    if (!message.is_object() || message.value("jsonrpc", json()) != "2.0" || !valid_id ||
        (message.contains("method") && !message["method"].is_string()) ||
        (!message.contains("method") && !message.contains("id"))) {
        json id = message.is_object() && valid_id && message.contains("id") ? message["id"] : json(nullptr);
        respond_error(server, id, INVALID_REQUEST, "not a JSON-RPC 2.0 request or notification");
        return true;
    }
    try {
        return handle_message(server, message, cancelled, status);
    } catch (const json::exception& error) {
        if (message.contains("id")) respond_error(server, message["id"], INVALID_PARAMS, error.what());
        return true;
    }
}

// The ids that $/cancelRequest names among messages not yet handled.
void note_cancellations(const std::deque<incoming>& messages, std::set<std::string>& cancelled) {
    for (const incoming& message : messages) {
        if (message.bad_header || message.body.find("$/cancelRequest") == std::string::npos) continue;
        json parsed = json::parse(message.body, nullptr, false);
        if (parsed.is_object() && parsed.value("method", json()) == "$/cancelRequest" && parsed.contains("params") &&
            parsed["params"].is_object() && parsed["params"].contains("id"))
            cancelled.insert(parsed["params"]["id"].dump());
    }
}

// Waits for messages, or for the debounce's end when diagnostics are due,
// and takes every message that has come; whether the input has ended.
bool take_messages(inbox& box, const server_state& server, std::deque<incoming>& batch) {
    enter_monitor(box.guard);
    while (box.messages.empty() && !box.ended) {
        if (!server.diagnostics_due) {
            wait_in_monitor(box.guard);
            continue;
        }
        auto left = server.due_at - steady_clock::now();
        if (left <= steady_clock::duration::zero()) break;
        auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        wait_in_monitor_for(box.guard, static_cast<std::uint32_t>(milliseconds));
    }
    batch.swap(box.messages);
    bool ended = box.ended;
    leave_monitor(box.guard);
    return ended;
}

}  // namespace

int serve_language_protocol(std::FILE* out) {
    server_state server;
    server.out = out;
    server.engine = new_explain_engine();
    // The reader may still wait for input that never comes when the server
    // ends, so its inbox and task are never freed, and it is never joined:
    // the process's end ends it.
    static inbox* const box = new inbox;
    static thread_task reading{read_messages, box};
    start_monitor(box->guard);
    thread_handle reader{};
    if (!start_thread(reader, reading)) return 1;
    int status = 1;
    bool going = true;
    std::set<std::string> cancelled;
    while (going) {
        std::deque<incoming> batch;
        bool ended = take_messages(*box, server, batch);
        note_cancellations(batch, cancelled);
        for (const incoming& message : batch) {
            if (message.bad_header) {
                respond_error(server, nullptr, PARSE_ERROR, "a message header without a valid Content-Length");
                continue;
            }
            going = handle_body(server, message.body, cancelled, status);
            if (!going) break;
        }
        if (!going) break;
        if (server.diagnostics_due && steady_clock::now() >= server.due_at) {
            server.diagnostics_due = false;
            run_diagnostics(server);
        }
        if (ended && batch.empty()) break;
    }
    return status;
}
