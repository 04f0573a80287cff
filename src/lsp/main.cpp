#include <cstdio>
#include <cstring>

#include "common/platform.h"
#include "lsp/lsp_server.h"

int main(int argc, char** argv) {
    for (int at = 1; at < argc; ++at) {
        if (std::strcmp(argv[at], "--version") == 0) {
            return std::printf("murv-lsp %s\n", MURV_VERSION_TEXT) < 0 ? 2 : 0;
        }
        // Editors start servers with options of their own (--stdio); the
        // protocol goes over standard input and output whatever they say.
        if (std::strcmp(argv[at], "--stdio") != 0) {
            (void)std::fprintf(stderr, "murv-lsp: error: unrecognized command-line option '%s'\n", argv[at]);
            return 2;
        }
    }
    hold_standard_descriptors();
    use_binary_standard_streams();
    return serve_language_protocol(stdout);
}
