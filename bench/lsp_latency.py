#!/usr/bin/env python3
"""murv-lsp's diagnostics latency: bench/lsp_latency.py MURV_LSP MURV_EXPLAIN

On one processor (taskset -c 0), the time from the end of the debounce to
the diagnostics of a 1 MB program text that the editor has changed (held
in memory, as an unsaved text is), beside murv-explain run on the same
files from disk: both medians, and the first over the second. The rounds
take turns (server, command line, server, ...). The text is C-like lines
calling the README example's routines and others; the library is
examples/mathlib.murv with many blocks more.

Settings from the environment: MURV_BENCH_RUNS (default 9),
MURV_BENCH_DEBOUNCE (milliseconds, default 50).
"""
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def frame(message):
    body = json.dumps(message).encode()
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


def read_message(stream):
    header = b""
    while not header.endswith(b"\r\n\r\n"):
        byte = stream.read(1)
        if not byte:
            raise RuntimeError("murv-lsp ended")
        header += byte
    length = int(header.split(b"Content-Length:")[1].split(b"\r\n")[0])
    return json.loads(stream.read(length))


def make_files(folder):
    random.seed(25)
    library = os.path.join(folder, "lib.murv")
    with open(os.path.join(ROOT, "examples", "mathlib.murv")) as example:
        text = example.read()
    names = []
    for number in range(1500):
        name = "routine_%04d" % number
        names.append(name)
        text += "%%%s\nstatic long %s(long x) { return x + %d; }\n" % (name, name, number)
    with open(library, "w") as out:
        out.write(text)
    program = os.path.join(folder, "prog.c")
    lines = []
    size = 0
    words = ["max", "gcd", "value", "count", "buffer", "index"] + names[:300]
    while size < 1 << 20:
        line = "    total += %s(%s) * %d; /* %s */\n" % (
            random.choice(words), random.choice(words), random.randrange(100), random.choice(words))
        lines.append(line)
        size += len(line)
    with open(program, "w") as out:
        out.write("".join(lines))
    return library, program


def main():
    server_path, explain_path = sys.argv[1], sys.argv[2]
    runs = int(os.environ.get("MURV_BENCH_RUNS", "9"))
    debounce = int(os.environ.get("MURV_BENCH_DEBOUNCE", "50"))
    folder = tempfile.mkdtemp()
    try:
        library, program = make_files(folder)
        with open(program) as text_file:
            text = text_file.read()
        server = subprocess.Popen(["taskset", "-c", "0", server_path], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE)
        server.stdin.write(frame({"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {
            "capabilities": {}, "rootUri": "file://" + folder,
            "initializationOptions": {"debounce": debounce}}}))
        server.stdin.flush()
        read_message(server.stdout)
        uri = "file://" + program
        for document, language in ((library, "murv"), (program, "c")):
            with open(document) as source:
                server.stdin.write(frame({"jsonrpc": "2.0", "method": "textDocument/didOpen", "params": {
                    "textDocument": {"uri": "file://" + document, "languageId": language, "version": 1,
                                     "text": source.read()}}}))
        server.stdin.flush()

        def wait_for_program():
            while True:
                message = read_message(server.stdout)
                if message.get("method") == "textDocument/publishDiagnostics" and message["params"]["uri"] == uri:
                    return

        wait_for_program()
        served, command = [], []
        for run in range(runs):
            # Each change differs, so the text is the editor's, from memory.
            changed = text + "/* change %d */\n" % run
            message = frame({"jsonrpc": "2.0", "method": "textDocument/didChange", "params": {
                "textDocument": {"uri": uri, "version": run + 2}, "contentChanges": [{"text": changed}]}})
            start = time.perf_counter()
            server.stdin.write(message)
            server.stdin.flush()
            wait_for_program()
            served.append(time.perf_counter() - start - debounce / 1000)
            start = time.perf_counter()
            subprocess.run(["taskset", "-c", "0", explain_path, library, program], stdout=subprocess.DEVNULL,
                           check=False)
            command.append(time.perf_counter() - start)
        server.stdin.write(frame({"jsonrpc": "2.0", "id": 2, "method": "shutdown"}))
        server.stdin.write(frame({"jsonrpc": "2.0", "method": "exit"}))
        server.stdin.flush()
        server.wait()
        lsp_ms = statistics.median(served) * 1000
        explain_ms = statistics.median(command) * 1000
        print("1 MB program text (%d bytes), library of %d bytes, one processor, %d runs" % (
            len(text), os.path.getsize(library), runs))
        print("murv-lsp, after the %d ms debounce: %.1f ms (runs: %s)" % (
            debounce, lsp_ms, " ".join("%.1f" % (t * 1000) for t in served)))
        print("murv-explain on the same files:    %.1f ms" % explain_ms)
        print("ratio: %.2f" % (lsp_ms / explain_ms))
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
