// murv-lsp driven over standard input and output by a real client, the
// protocol library of VS Code (vscode-languageserver-protocol), on the
// README's example and on a pairs database that a CMake project writes; and
// by hand-written bytes where a client would never send them (malformed
// headers and bodies). Run by tests/lsp_client_test.sh:
//   node --test lsp_client_test.cjs
// with MURV_LSP (the server), MURV_SOURCE_DIR and MURV_PAIRS_PROJECT (a
// configured CMake project's source and build directories) in the
// environment, and the library on NODE_PATH.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const child_process = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const url = require('node:url');
const protocol = require('vscode-languageserver-protocol/node');

const SERVER = process.env.MURV_LSP;
const SOURCE_DIR = process.env.MURV_SOURCE_DIR;

function scratchCopyOfExample() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'murv-lsp-'));
  for (const name of ['mathlib.murv', 'program.c'])
    fs.copyFileSync(path.join(SOURCE_DIR, 'examples', name), path.join(dir, name));
  return dir;
}

const uriOf = (file) => url.pathToFileURL(file).href;

// Every server started; a test that fails leaves its server running, and
// the runner would wait for it.
const servers = [];
test.after(() => {
  for (const child of servers) child.kill();
});

// A server started with a client connection, and every diagnostics
// notification kept, so that a test can wait for the next one of a document.
async function startServer({ utf8 = true, options = { debounce: 20 }, folder = null } = {}) {
  const child = child_process.spawn(SERVER, ['--stdio'], { stdio: ['pipe', 'pipe', 'inherit'] });
  servers.push(child);
  const connection = protocol.createProtocolConnection(
    new protocol.StreamMessageReader(child.stdout), new protocol.StreamMessageWriter(child.stdin));
  const published = [];
  const waiting = [];
  connection.onNotification(protocol.PublishDiagnosticsNotification.type, (params) => {
    published.push(params);
    for (const waiter of waiting.splice(0)) waiter();
  });
  connection.listen();
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  const result = await connection.sendRequest(protocol.InitializeRequest.type, {
    processId: process.pid,
    rootUri: folder ? uriOf(folder) : null,
    workspaceFolders: folder ? [{ uri: uriOf(folder), name: 'w' }] : null,
    capabilities: { general: { positionEncodings: utf8 ? ['utf-8', 'utf-16'] : ['utf-16'] } },
    initializationOptions: options,
  });
  await connection.sendNotification(protocol.InitializedNotification.type, {});
  const server = {
    child, connection, result, exited,
    // The next diagnostics of `file` published after `since` (a count of
    // notifications) that `accept` accepts.
    async diagnosticsOf(file, since, accept = () => true) {
      const uri = uriOf(file);
      for (;;) {
        const found = published.slice(since).find((p) => p.uri === uri && accept(p.diagnostics));
        if (found) return found.diagnostics;
        await new Promise((resolve) => waiting.push(resolve));
      }
    },
    count: () => published.length,
    open(file, languageId, text = fs.readFileSync(file, 'utf8')) {
      return connection.sendNotification(protocol.DidOpenTextDocumentNotification.type,
        { textDocument: { uri: uriOf(file), languageId, version: 1, text } });
    },
    change(file, text, version = 2) {
      return connection.sendNotification(protocol.DidChangeTextDocumentNotification.type,
        { textDocument: { uri: uriOf(file), version }, contentChanges: [{ text }] });
    },
    // Ranged changes, each [startLine, startCharacter, endLine, endCharacter, text].
    edit(file, version, ...changes) {
      return connection.sendNotification(protocol.DidChangeTextDocumentNotification.type, {
        textDocument: { uri: uriOf(file), version },
        contentChanges: changes.map(([line, character, endLine, endCharacter, text]) => ({
          range: { start: { line, character }, end: { line: endLine, character: endCharacter } }, text })),
      });
    },
    async stop() {
      await connection.sendRequest(protocol.ShutdownRequest.type);
      await connection.sendNotification(protocol.ExitNotification.type);
      const code = await exited;
      connection.dispose();
      return code;
    },
  };
  return server;
}

const at = (file, line, character) => ({ textDocument: { uri: uriOf(file) }, position: { line, character } });

test('the README example: diagnostics on unsaved text, then every request', { timeout: 60000 }, async () => {
  const dir = scratchCopyOfExample();
  const library = path.join(dir, 'mathlib.murv');
  const program = path.join(dir, 'program.c');
  // No database: the workspace's one library goes with the C text.
  const server = await startServer({ folder: dir });
  assert.equal(server.result.capabilities.positionEncoding, 'utf-8');
  let since = server.count();
  await server.open(library, 'murv');
  await server.open(program, 'c');
  assert.deepEqual(await server.diagnosticsOf(library, since), []);
  assert.deepEqual(await server.diagnosticsOf(program, since), []);

  // Unsaved edits: a second block providing max, which program.c selects
  // and whose body uses cube, which no selected block provides, and a
  // header line indented, which is wrong whatever the text.
  const edited = fs.readFileSync(library, 'utf8') + '%max\nstatic long max2;\n  %cube\n';
  since = server.count();
  await server.change(library, edited);
  const lines = edited.split('\n');
  const diagnostics = await server.diagnosticsOf(library, since, (d) => d.length > 0);
  const byCode = Object.fromEntries(diagnostics.map((d) => [d.code, d]));
  assert.deepEqual(Object.keys(byCode).sort(), ['duplicate-name', 'indented-header', 'unselected-use']);
  assert.match(byCode['unselected-use'].message, /\(with program\.c\)$/);
  const indented = byCode['indented-header'];
  assert.equal(indented.severity, protocol.DiagnosticSeverity.Warning);
  assert.deepEqual(indented.range.start, { line: lines.length - 2, character: 2 });
  assert.doesNotMatch(indented.message, /with program.c/);
  // Its quick fix removes the blanks before the '%'.
  const actions = await server.connection.sendRequest(protocol.CodeActionRequest.type,
    { textDocument: { uri: uriOf(library) }, range: indented.range, context: { diagnostics: diagnostics } });
  assert.equal(actions.length, 1);
  assert.equal(actions[0].kind, 'quickfix');
  assert.deepEqual(actions[0].edit.changes[uriOf(library)], [{ newText: '',
    range: { start: { line: lines.length - 2, character: 0 }, end: { line: lines.length - 2, character: 2 } } }]);
  const duplicate = byCode['duplicate-name'];
  assert.deepEqual(duplicate.range, {
    start: { line: lines.length - 4, character: 1 }, end: { line: lines.length - 4, character: 4 } });
  assert.match(duplicate.message, /\(with program\.c\)$/);
  assert.equal(duplicate.relatedInformation.length, 1);
  assert.equal(duplicate.relatedInformation[0].location.uri, uriOf(library));
  assert.deepEqual(duplicate.relatedInformation[0].location.range.start, { line: 7, character: 5 });
  assert.match(duplicate.relatedInformation[0].message, /first provided here/);

  // Definition: max( in program.c (line 6) to the first block's header name.
  const source = fs.readFileSync(program, 'utf8').split('\n');
  const maxCall = source.findIndex((l) => l.includes('max(values'));
  const definition = await server.connection.sendRequest(protocol.DefinitionRequest.type,
    at(program, maxCall, source[maxCall].indexOf('max(') + 1));
  assert.deepEqual(definition, { uri: uriOf(library),
    range: { start: { line: 7, character: 5 }, end: { line: 7, character: 8 } } });
  // and from a use inside a library body (lcm's body calls gcd).
  const fromBody = await server.connection.sendRequest(protocol.DefinitionRequest.type,
    at(library, 19, lines[19].indexOf('gcd(') + 1));
  assert.equal(fromBody.range.start.line, 17);

  // Hover: the block, its body's start, and what selects it.
  const gcdCall = source.findIndex((l) => l.includes('gcd(values'));
  const hover = await server.connection.sendRequest(protocol.HoverRequest.type,
    at(program, gcdCall, source[gcdCall].indexOf('gcd(')));
  assert.match(hover.contents.value, /^```\n%gcd lcm\nstatic inline long gcd/);
  assert.match(hover.contents.value, new RegExp(`selected by 'gcd' \\(program\\.c:${gcdCall + 1}\\)`));

  // References from a header name: every whole word of program.c that
  // murv counts, the one inside a string included.
  const references = await server.connection.sendRequest(protocol.ReferencesRequest.type,
    { ...at(library, 7, 6), context: { includeDeclaration: false } });
  const expected = [];
  source.forEach((l, line) => {
    for (const m of l.matchAll(/\bmax\b/g)) expected.push({ line, character: m.index });
  });
  assert.deepEqual(references.map((r) => r.range.start), expected);
  assert.ok(references.every((r) => r.uri === uriOf(program)));

  // The outline: one symbol per block, the edit's blocks included.
  const symbols = await server.connection.sendRequest(protocol.DocumentSymbolRequest.type,
    { textDocument: { uri: uriOf(library) } });
  assert.deepEqual(symbols.map((s) => s.name),
    ['sqr cube', 'min max', 'clamp', 'abs_l', 'gcd lcm', 'ipow', 'isqrt', 'is_prime', 'fib', 'sum_array mean', 'max']);
  assert.deepEqual(symbols[1].selectionRange.start, { line: 7, character: 1 });

  // Completion: the library's names in the program text.
  const completion = await server.connection.sendRequest(protocol.CompletionRequest.type, at(program, 4, 4));
  const labels = completion.map((c) => c.label);
  assert.ok(['sqr', 'cube', 'is_prime', 'mean'].every((n) => labels.includes(n)), labels.join(' '));

  // Lenses: what selects each block.
  const lenses = await server.connection.sendRequest(protocol.CodeLensRequest.type,
    { textDocument: { uri: uriOf(library) } });
  const titles = lenses.map((l) => l.command.title);
  assert.equal(titles[0], 'not selected');
  assert.equal(titles[1], `selected by 'max' (program.c:${maxCall + 1})`);
  assert.equal(lenses[1].range.start.line, 7);

  assert.equal(await server.stop(), 0);
});

// The string offset of a protocol position, its character counted in the
// negotiated unit.
function offsetOf(text, position, utf8) {
  let at = 0;
  for (let line = 0; line < position.line; ++line) at = text.indexOf('\n', at) + 1;
  for (let units = 0; units < position.character;) {
    const character = String.fromCodePoint(text.codePointAt(at));
    units += utf8 ? Buffer.byteLength(character) : character.length;
    at += character.length;
  }
  return at;
}

function applyEdits(text, edits, utf8) {
  const placed = edits.map((e) => ({ from: offsetOf(text, e.range.start, utf8), to: offsetOf(text, e.range.end, utf8),
    newText: e.newText }));
  placed.sort((a, b) => b.from - a.from);
  for (const e of placed) text = text.slice(0, e.from) + e.newText + text.slice(e.to);
  return text;
}

test('quick fixes are murv-explain\'s fix-its: a misspelt name, the blanks before %, a byte-order mark', { timeout: 60000 }, async () => {
  for (const utf8 of [true, false]) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'murv-lsp-'));
    const library = path.join(dir, 'lib.murv');
    const program = path.join(dir, 'prog.c');
    const text = '\uFEFF%sqr\nlong sqr(long x) { return x * x; }\n%is_prmie\nint is_prime(int n) { return n > 1; }\n' +
      '%f\n  %g\ng body\n';
    fs.writeFileSync(library, text);
    fs.writeFileSync(program, 'is_prime(7); sqr(2); f;\n');
    const server = await startServer({ utf8, folder: dir });
    const since = server.count();
    await server.open(library, 'murv');
    await server.open(program, 'c');
    const diagnostics = await server.diagnosticsOf(library, since, (d) => d.length > 0);
    assert.deepEqual(diagnostics.map((d) => d.code).sort(), ['byte-order-mark', 'indented-header', 'misspelled-name']);
    const edits = [];
    for (const diagnostic of diagnostics) {
      const actions = await server.connection.sendRequest(protocol.CodeActionRequest.type,
        { textDocument: { uri: uriOf(library) }, range: diagnostic.range, context: { diagnostics: [diagnostic] } });
      assert.equal(actions.length, 1, diagnostic.code);
      assert.equal(actions[0].kind, 'quickfix');
      assert.equal(actions[0].title, diagnostic.code === 'misspelled-name' ? 'Write \'is_prime\'' : 'Delete the marked text');
      edits.push(...actions[0].edit.changes[uriOf(library)]);
    }
    const fixed = applyEdits(text, edits, utf8);
    assert.equal(fixed, '%sqr\nlong sqr(long x) { return x * x; }\n%is_prime\nint is_prime(int n) { return n > 1; }\n' +
      '%f\n%g\ng body\n');
    // Applied, the warnings are gone.
    const after = server.count();
    await server.change(library, fixed);
    assert.deepEqual(await server.diagnosticsOf(library, after), []);
    assert.equal(await server.stop(), 0);
  }
});

test('positions in UTF-16 or UTF-8 as negotiated, and lines that end where murv\'s do not', { timeout: 60000 }, async () => {
  for (const utf8 of [true, false]) {
    const dir = scratchCopyOfExample();
    const library = path.join(dir, 'mathlib.murv');
    const program = path.join(dir, 'program.c');
    const server = await startServer({ folder: dir, utf8 });
    assert.equal(server.result.capabilities.positionEncoding, utf8 ? 'utf-8' : 'utf-16');
    await server.open(library, 'murv');
    // A lone carriage return ends a line for the editor, not for murv.
    await server.open(program, 'c', '/* é𝄞 */ max(1, 2);\rgcd(4, 6);\n');
    const references = await server.connection.sendRequest(protocol.ReferencesRequest.type,
      { ...at(library, 7, 6), context: { includeDeclaration: true } });
    assert.deepEqual(references.map((r) => [r.uri === uriOf(program), r.range.start]), [
      [false, { line: 7, character: 5 }],
      [true, { line: 0, character: utf8 ? 13 : 10 }],
    ]);
    const gcd = await server.connection.sendRequest(protocol.ReferencesRequest.type,
      { ...at(library, 17, 2), context: { includeDeclaration: false } });
    assert.deepEqual(gcd.map((r) => r.range.start), [{ line: 1, character: 0 }]);
    // Back from the editor's position: hover on the name after the
    // four-byte character.
    const hover = await server.connection.sendRequest(protocol.HoverRequest.type,
      at(program, 0, utf8 ? 14 : 11));
    assert.match(hover.contents.value, /^```\n%min max/);
    assert.equal(await server.stop(), 0);
  }
});

test('incremental changes, in either unit, on lines that end in CR LF or a lone CR', { timeout: 60000 }, async () => {
  for (const utf8 of [true, false]) {
    const dir = scratchCopyOfExample();
    const library = path.join(dir, 'mathlib.murv');
    const program = path.join(dir, 'program.c');
    const server = await startServer({ folder: dir, utf8 });
    assert.equal(server.result.capabilities.textDocumentSync.change, protocol.TextDocumentSyncKind.Incremental);
    let since = server.count();
    await server.open(library, 'murv');
    // The editor's lines: "/* é𝄞 */ int x;", "int y = 1;", "int z = min(1, 2);"
    // and an empty one; murv's first line runs to the lone CR's next "\n".
    await server.open(program, 'c', '/* é𝄞 */ int x;\r\nint y = 1;\rint z = min(1, 2);\n');
    await server.diagnosticsOf(program, since);
    const end = fs.readFileSync(library, 'utf8').split('\n').length - 1;
    const referencesTo = async (line, character) => (await server.connection.sendRequest(
      protocol.ReferencesRequest.type, { ...at(library, line, character), context: { includeDeclaration: false } }))
      .map((r) => r.range.start);
    const duplicates = (d) => d.filter((x) => x.code === 'duplicate-name').map((x) => x.range);

    // At the library's end, two changes in one message: a second block
    // providing max, which no text selects yet.
    since = server.count();
    await server.edit(library, 2, [end, 0, end, 0, '%max\n'], [end + 1, 0, end + 1, 0, 'static long max2;\n']);
    assert.deepEqual(await server.diagnosticsOf(library, since), []);
    // After the four-byte character: 'x' becomes a call of max, which
    // selects both blocks.
    const x = utf8 ? 13 : 10;
    since = server.count();
    await server.edit(program, 2, [0, x, 0, x + 1, 'max(x)']);
    assert.deepEqual(duplicates(await server.diagnosticsOf(library, since, (d) => d.length > 0)),
      [{ start: { line: end, character: 1 }, end: { line: end, character: 4 } }]);
    assert.deepEqual(await referencesTo(7, 6), [{ line: 0, character: x }]);
    // On the line after the lone CR: min becomes gcd.
    await server.edit(program, 3, [2, 8, 2, 11, 'gcd']);
    assert.deepEqual(await referencesTo(17, 2), [{ line: 2, character: 8 }]);
    assert.deepEqual(await referencesTo(7, 6), [{ line: 0, character: x }]);
    // Across the CR LF: the first two lines become one.
    await server.edit(program, 4, [0, x + 7, 1, 0, ' ']);
    assert.deepEqual(await referencesTo(17, 2), [{ line: 1, character: 8 }]);
    const hover = await server.connection.sendRequest(protocol.HoverRequest.type, at(program, 1, 9));
    assert.match(hover.contents.value, /^```\n%gcd lcm/);
    // The library's last block taken away again, up to the document's end.
    since = server.count();
    await server.edit(library, 3, [end, 0, end + 2, 0, '']);
    assert.deepEqual(await server.diagnosticsOf(library, since), []);
    assert.equal(await server.stop(), 0);
  }
});

test('a CMake project\'s pairs database: its pairs and flags, given or found', { timeout: 60000 }, async () => {
  const [project, build] = process.env.MURV_PAIRS_PROJECT.split(path.delimiter);
  const database = path.join(build, 'murv_pairs.json');
  const pairs = JSON.parse(fs.readFileSync(database, 'utf8'));
  assert.equal(pairs.length, 2);
  const strict = pairs.find((p) => p.flags.includes('-Werror'));
  const program = strict.input;
  const library = strict.library;
  assert.ok(path.isAbsolute(program) && fs.existsSync(library));
  // Given by the client, then found from the program's folder (build/).
  for (const options of [{ pairs: database, debounce: 10 }, { debounce: 10 }]) {
    const server = await startServer({ options });
    let since = server.count();
    // The library is no *.murv and is not opened as murv: the database
    // alone says it is one.
    await server.open(program, 'plaintext');
    await server.open(library, 'plaintext');
    const text = fs.readFileSync(library, 'utf8');
    const name = text.match(/^%(\S+)/m)[1];
    since = server.count();
    await server.change(library, `${text}%${name}\nagain\n`);
    const diagnostics = await server.diagnosticsOf(library, since, (d) => d.length > 0);
    assert.equal(diagnostics.length, 1, JSON.stringify(diagnostics));
    assert.equal(diagnostics[0].code, 'duplicate-name');
    // The pair's -Werror makes the warning an error.
    assert.equal(diagnostics[0].severity, protocol.DiagnosticSeverity.Error);
    assert.match(diagnostics[0].message, new RegExp(`\\(with ${path.basename(program)}\\)`));
    assert.equal(await server.stop(), 0);
  }
  assert.ok(project);
});

test('without a database, the workspace\'s one library pairs with a text, two with none', { timeout: 60000 }, async () => {
  const dir = scratchCopyOfExample();
  {
    // The library is never opened: the workspace's files say it is there.
    const server = await startServer({ folder: dir });
    const since = server.count();
    await server.open(path.join(dir, 'program.c'), 'c');
    await server.diagnosticsOf(path.join(dir, 'program.c'), since);
    const definition = await server.connection.sendRequest(protocol.DefinitionRequest.type,
      at(path.join(dir, 'program.c'), 5, 20));
    assert.equal(definition?.uri, uriOf(path.join(dir, 'mathlib.murv')));
    assert.equal(await server.stop(), 0);
  }
  fs.copyFileSync(path.join(dir, 'mathlib.murv'), path.join(dir, 'other.murv'));
  const program = path.join(dir, 'program.c');
  const server = await startServer({ folder: dir });
  const since = server.count();
  await server.open(program, 'c');
  assert.deepEqual(await server.diagnosticsOf(program, since), []);
  const definition = await server.connection.sendRequest(protocol.DefinitionRequest.type, at(program, 5, 20));
  assert.equal(definition, null);
  assert.equal(await server.stop(), 0);
});

// A server on a scratch copy of the README's example with its library and
// then its C text open, once the C text's first diagnostics are in.
async function bothOpenOnTheExample() {
  const dir = scratchCopyOfExample();
  const library = path.join(dir, 'mathlib.murv');
  const program = path.join(dir, 'program.c');
  const server = await startServer({ folder: dir });
  await server.open(library, 'murv');
  const since = server.count();
  await server.open(program, 'c');
  await server.diagnosticsOf(program, since);
  return { library, program, server };
}

test('a file that vanishes while open, and a document of 20 MB', { timeout: 60000 }, async () => {
  const { library, program, server } = await bothOpenOnTheExample();
  fs.rmSync(library);
  // The editor still holds the library's text, duplicate and all.
  let since = server.count();
  await server.change(library, fs.readFileSync(path.join(SOURCE_DIR, 'examples', 'mathlib.murv'), 'utf8') +
    '%gcd\nagain\n');
  const diagnostics = await server.diagnosticsOf(library, since, (d) => d.length > 0);
  assert.deepEqual(diagnostics.map((d) => d.code), ['duplicate-name']);
  since = server.count();
  const big = 'x = max(1, 2);\n'.repeat(20 * 1024 * 1024 / 15);
  await server.change(program, big, 3);
  await server.diagnosticsOf(program, since);
  const references = await server.connection.sendRequest(protocol.ReferencesRequest.type,
    { ...at(library, 7, 6), context: { includeDeclaration: false } });
  assert.equal(references.length, big.length / 15);
  assert.equal(await server.stop(), 0);
});

test('an unchanged file that vanishes is read from the editor; a closed one is forgotten', { timeout: 60000 }, async () => {
  const { library, program, server } = await bothOpenOnTheExample();
  // program.c was never changed, so murv read it from its file, which is
  // now gone: the editor's text stands in for it.
  fs.rmSync(program);
  const text = fs.readFileSync(library, 'utf8');
  let since = server.count();
  await server.change(library, `${text}%max\nagain\n`);
  const diagnostics = await server.diagnosticsOf(library, since, (d) => d.length > 0);
  assert.deepEqual(diagnostics.map((d) => [d.code, /\(with program\.c\)$/.test(d.message)]), [['duplicate-name', true]]);
  // (The same run publishes program.c's after the library's.)
  await server.diagnosticsOf(program, since);
  // Closed, the text's diagnostics are withdrawn, and the library's that
  // depended on it go too.
  since = server.count();
  await server.connection.sendNotification(protocol.DidCloseTextDocumentNotification.type,
    { textDocument: { uri: uriOf(program) } });
  assert.deepEqual(await server.diagnosticsOf(program, since), []);
  assert.deepEqual(await server.diagnosticsOf(library, since), []);
  assert.equal(await server.stop(), 0);
});

test('diagnostics wait for the pause after the last change', { timeout: 60000 }, async () => {
  const dir = scratchCopyOfExample();
  const library = path.join(dir, 'mathlib.murv');
  const program = path.join(dir, 'program.c');
  const debounce = 1500;
  const server = await startServer({ folder: dir, options: { debounce } });
  await server.open(library, 'murv');
  await server.open(program, 'c');
  await server.diagnosticsOf(program, 0);
  const text = fs.readFileSync(library, 'utf8');
  const since = server.count();
  // Typing: five changes 20 ms apart, only the last with a duplicate.
  for (let version = 2; version <= 6; ++version) {
    await server.change(library, version < 6 ? `${text}%x${version}\n` : `${text}%max\nagain\n`, version);
    if (version < 6) await new Promise((resolve) => setTimeout(resolve, 20));
  }
  const last = Date.now();
  const diagnostics = await server.diagnosticsOf(library, since);
  // No upper bound: a loaded machine may be slow; never sooner, though.
  assert.ok(Date.now() - last >= debounce - 100, `published after ${Date.now() - last} ms`);
  assert.deepEqual(diagnostics.map((d) => d.code), ['duplicate-name']);
  assert.equal(await server.stop(), 0);
});

// ---- The protocol's failures, in bytes no client library would send ----

function rawServer() {
  const child = child_process.spawn(SERVER, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  servers.push(child);
  let pending = Buffer.alloc(0);
  const messages = [];
  const waiting = [];
  child.stdout.on('data', (bytes) => {
    pending = Buffer.concat([pending, bytes]);
    for (;;) {
      const end = pending.indexOf('\r\n\r\n');
      if (end < 0) break;
      const length = Number(/Content-Length: (\d+)/.exec(pending.subarray(0, end).toString())[1]);
      if (pending.length < end + 4 + length) break;
      messages.push(JSON.parse(pending.subarray(end + 4, end + 4 + length).toString()));
      pending = pending.subarray(end + 4 + length);
    }
    for (const waiter of waiting.splice(0)) waiter();
  });
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  return {
    exited,
    send(text) { child.stdin.write(text); },
    message(body) { child.stdin.write(`Content-Length: ${Buffer.byteLength(body)}\r\n\r\n${body}`); },
    request(id, method, params = {}) { this.message(JSON.stringify({ jsonrpc: '2.0', id, method, params })); },
    notify(method, params = {}) { this.message(JSON.stringify({ jsonrpc: '2.0', method, params })); },
    async next() {
      while (messages.length === 0) await new Promise((resolve) => waiting.push(resolve));
      return messages.shift();
    },
    end() { child.stdin.end(); },
  };
}

test('malformed headers and bodies, unknown methods, requests out of turn', { timeout: 60000 }, async () => {
  const server = rawServer();
  // Before initialize: requests are refused, notifications dropped (the
  // library opened here is not open when its outline is asked below).
  server.notify('textDocument/didOpen',
    { textDocument: { uri: 'file:///nowhere.murv', languageId: 'murv', version: 1, text: '%dropped\nx\n' } });
  server.request(1, 'textDocument/hover', {});
  assert.deepEqual((await server.next()).error.code, -32002);
  server.request(2, 'initialize', { capabilities: {} });
  const initialized = await server.next();
  assert.equal(initialized.id, 2);
  assert.equal(initialized.result.capabilities.positionEncoding, 'utf-16');
  const cases = [
    ['a body that is no JSON', 'Content-Length: 5\r\n\r\n{"a":', -32700, null],
    ['a header without Content-Length', 'Content-Type: x\r\n\r\n', -32700, null],
    ['a length that is no number', 'Content-Length: 1x\r\n\r\n', -32700, null],
    ['an array', 'Content-Length: 3\r\n\r\n[1]', -32600, null],
    ['no jsonrpc member', 'Content-Length: 24\r\n\r\n{"id":7,"method":"x/y"}', -32600, 7],
    ['a method that is no string', 'Content-Length: 38\r\n\r\n{"jsonrpc":"2.0","id":8,"method":[1]}', -32600, 8],
    ['an unknown method', 'Content-Length: 42\r\n\r\n{"jsonrpc":"2.0","id":"nine","method":"x/y"}', -32601, 'nine'],
    ['bad parameters', 'Content-Length: 61\r\n\r\n{"jsonrpc":"2.0","id":10,"method":"textDocument/hover","params":1}', -32602, 10],
  ];
  for (const [what, bytes, code, id] of cases) {
    const body = bytes.slice(bytes.indexOf('\r\n\r\n') + 4);
    const fixed = bytes.startsWith('Content-Length: ') && !bytes.startsWith('Content-Length: 1x')
      ? `Content-Length: ${Buffer.byteLength(body)}\r\n\r\n${body}` : bytes;
    server.send(fixed);
    const answer = await server.next();
    assert.equal(answer.error?.code, code, what);
    assert.equal(answer.id, id, what);
  }
  // An unknown notification and a cancellation of nothing: no answer; the
  // server still answers the next request.
  server.notify('x/unknown');
  server.notify('$/cancelRequest', { id: 99 });
  server.request(11, 'textDocument/documentSymbol', { textDocument: { uri: 'file:///nowhere.murv' } });
  assert.deepEqual(await server.next(), { jsonrpc: '2.0', id: 11, result: [] });
  // A request cancelled before the server reads it (both come in one
  // write, far below a pipe's atomic size) is answered as such.
  const frame = (message) => {
    const body = JSON.stringify(message);
    return `Content-Length: ${Buffer.byteLength(body)}\r\n\r\n${body}`;
  };
  server.send(frame({ jsonrpc: '2.0', id: 12, method: 'textDocument/documentSymbol',
    params: { textDocument: { uri: 'file:///nowhere.murv' } } }) +
    frame({ jsonrpc: '2.0', method: '$/cancelRequest', params: { id: 12 } }));
  const cancelled = await server.next();
  assert.equal(cancelled.id, 12);
  assert.equal(cancelled.error?.code, -32800, JSON.stringify(cancelled));
  server.request(13, 'shutdown');
  assert.deepEqual(await server.next(), { jsonrpc: '2.0', id: 13, result: null });
  server.request(14, 'textDocument/hover', {});
  assert.equal((await server.next()).error.code, -32600);
  server.notify('exit');
  assert.equal(await server.exited, 0);
});

test('exit statuses: exit without shutdown, and input that ends', { timeout: 60000 }, async () => {
  const alone = rawServer();
  alone.request(1, 'initialize', { capabilities: {} });
  await alone.next();
  alone.notify('exit');
  assert.equal(await alone.exited, 1);
  const ended = rawServer();
  ended.end();
  assert.equal(await ended.exited, 1);
});
