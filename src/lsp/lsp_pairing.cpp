#include "lsp/lsp_pairing.h"

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "explain/explain_lexer.h"

namespace {

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool string_member(const nlohmann::json& entry, const char* name, std::string& value, bool required) {
    auto found = entry.find(name);
    if (found == entry.end()) return !required;
    if (!found->is_string()) return false;
    value = found->get<std::string>();
    return true;
}

}  // namespace

bool parse_pairs_database(const std::string& text, std::vector<merge_pair>& pairs, std::string& error) {
    nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array()) {
        error = "not a JSON array";
        return false;
    }
    pairs.clear();
    for (const nlohmann::json& entry : parsed) {
        merge_pair pair;
        bool valid = entry.is_object() && string_member(entry, "library", pair.library, true) &&
                     string_member(entry, "input", pair.input, true) &&
                     string_member(entry, "directory", pair.directory, false) &&
                     string_member(entry, "output", pair.output, false);
        if (valid && entry.contains("flags")) {
            const nlohmann::json& flags = entry["flags"];
            valid = flags.is_array() && std::all_of(flags.begin(), flags.end(),
                                                    [](const nlohmann::json& flag) { return flag.is_string(); });
            if (valid)
                for (const nlohmann::json& flag : flags) pair.flags.push_back(flag.get<std::string>());
        }
        if (!valid) {
            error = "entry " + std::to_string(pairs.size() + 1) + " has no \"library\" and \"input\" strings";
            return false;
        }
        pairs.push_back(std::move(pair));
    }
    return true;
}

std::vector<std::string> pairs_database_candidates(const std::string& file_path) {
    std::vector<std::string> candidates;
    std::filesystem::path folder = std::filesystem::path(file_path).parent_path();
    while (!folder.empty()) {
        candidates.push_back((folder / "murv_pairs.json").generic_string());
        candidates.push_back((folder / "build" / "murv_pairs.json").generic_string());
        std::filesystem::path parent = folder.parent_path();
        if (parent == folder) break;
        folder = parent;
    }
    return candidates;
}

bool is_library(const document_kind_facts& document, const pairs_database& database) {
    if (ends_with(document.path, ".murv") || !pairs_of_library(database, document.path).empty()) return true;
    // Some clients send one language id for every document of a server
    // (eglot 1.9: its first mode's), so a name that murv-explain reads as
    // C or C++ outweighs the id.
    return document.language_id == "murv" && language_of_name(document.path) == text_language::text;
}

bool is_c_family_text(const document_kind_facts& document) {
    return document.language_id == "c" || document.language_id == "cpp" ||
           language_of_name(document.path) != text_language::text;
}

std::vector<const merge_pair*> pairs_of_text(const pairs_database& database, const std::string& text) {
    std::vector<const merge_pair*> found;
    for (const merge_pair& pair : database.pairs)
        if (pair.input == text) found.push_back(&pair);
    return found;
}

std::vector<const merge_pair*> pairs_of_library(const pairs_database& database, const std::string& library) {
    std::vector<const merge_pair*> found;
    for (const merge_pair& pair : database.pairs)
        if (pair.library == library) found.push_back(&pair);
    return found;
}

std::string lone_library(const std::vector<std::string>& libraries) {
    std::vector<std::string> distinct = libraries;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    return distinct.size() == 1 ? distinct.front() : std::string{};
}
