// Which library goes with which program text. murv_merge() writes the pairs
// of a CMake project into murv_pairs.json in the top build directory, as
// CMake writes compile_commands.json: an array of {"directory", "library",
// "input", "output", "flags"}, absolute paths. Without one, a workspace that
// holds exactly one library pairs it with every open C or C++ text.
#pragma once

#include <string>
#include <vector>

struct merge_pair {
    std::string directory;
    std::string library;
    std::string input;
    std::string output;
    std::vector<std::string> flags;  // murv-explain's options for the pair
};

struct pairs_database {
    std::string path;  // empty: none found
    std::vector<merge_pair> pairs;
};

// Reads a pairs database's text; false, with the reason, when it is no
// array of such objects (an entry without "library" or "input" strings is
// refused, other members are optional).
bool parse_pairs_database(const std::string& text, std::vector<merge_pair>& pairs, std::string& error);

// Where to look for the database of a file: its folder, then that folder's
// build/, then the parent and its build/, and so on up to the root.
std::vector<std::string> pairs_database_candidates(const std::string& file_path);

// What the server knows of a document when it decides what it is.
struct document_kind_facts {
    std::string path;
    std::string language_id;
};

// A library: named as one by the database, or named *.murv, or opened as
// language `murv` unless its name is one of a C or C++ text.
bool is_library(const document_kind_facts& document, const pairs_database& database);

// A text murv-explain reads as C or C++ by its name, or that the editor
// opened as C or C++: what a lone library pairs with.
bool is_c_family_text(const document_kind_facts& document);

// The pairs of the database whose input is `text` / whose library is
// `library`, in the database's order.
std::vector<const merge_pair*> pairs_of_text(const pairs_database& database, const std::string& text);
std::vector<const merge_pair*> pairs_of_library(const pairs_database& database, const std::string& library);

// The library to pair a text with when no database names the text: the
// one library of the workspace (`libraries`, every one known: those found
// in its folders and those open), or none when there are none or several.
std::string lone_library(const std::vector<std::string>& libraries);
