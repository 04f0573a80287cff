// The editor's open documents, served to murv-explain's engine from memory:
// the engine opens files by name through its file access, and a name the
// editor holds open is read from the editor's text, unsaved changes and
// all; any other name is read from disk as murv would.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "common/file_access.h"

struct memory_reading {
    const std::string* text;
    std::size_t at;
};

struct document_store {
    // Each open document's text, by its file name (as the engine is given it).
    std::map<std::string, std::string> texts;
    // The readings open now. Their handles are negative, below NO_FILE, so
    // that they never meet a platform's own.
    std::map<std::intptr_t, memory_reading> readings;
    std::intptr_t next_handle = -2;
};

// File operations that read the documents of `store` from memory and every
// other file from disk. The operations have no context of their own, so the
// store they serve is the one seam of this server's: it stays set until
// the next call, and one store is served at a time.
const file_operations& serving_documents(document_store& store);
