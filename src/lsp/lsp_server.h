// murv-lsp: the Language Server Protocol (3.17) over standard input and
// output, with murv-explain's engine behind it. A library and the program
// texts paired with it (lsp_pairing.h) get murv-explain's warnings as
// diagnostics, on the editor's unsaved text, and the requests that follow
// names between them (definition, hover, references, outline, completion,
// lenses).
#pragma once

#include <cstdio>

// Serves until `exit`, reading messages from standard input and writing
// them to `out`.
// Returns the exit status: 0 after `shutdown` then `exit`, 1 for `exit`
// alone or an input that ends without it.
int serve_language_protocol(std::FILE* out);
