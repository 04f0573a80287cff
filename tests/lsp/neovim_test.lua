-- Neovim's own client (0.7's API) on murv-lsp, headless: opens a program
-- text and its library, changes the library without saving it, and checks
-- a diagnostic, a definition and a hover. Run by tests/lsp_neovim_test.sh:
--   MURV_LSP=... MURV_DIR=... nvim --headless --clean -n -c "luafile neovim_test.lua"
local server = os.getenv('MURV_LSP')
local dir = os.getenv('MURV_DIR')
local failures = {}
local function check(holds, what)
  if not holds then table.insert(failures, what) end
end

local client_id = vim.lsp.start_client({
  cmd = { server },
  root_dir = dir,
  workspace_folders = { { uri = vim.uri_from_fname(dir), name = 'w' } },
  init_options = { debounce = 10 },
})
assert(client_id, 'murv-lsp did not start')

local function open(name, filetype)
  vim.cmd('edit ' .. dir .. '/' .. name)
  local buffer = vim.api.nvim_get_current_buf()
  vim.bo[buffer].filetype = filetype
  vim.lsp.buf_attach_client(buffer, client_id)
  return buffer
end

local library = open('mathlib.murv', 'murv')
local program = open('program.c', 'c')
vim.wait(5000, function() return vim.lsp.get_client_by_id(client_id).initialized end, 20)

-- An unsaved second block providing max, which program.c selects.
vim.api.nvim_buf_set_lines(library, -1, -1, false, { '%max', 'static long max2;' })
local found = vim.wait(5000, function()
  for _, d in ipairs(vim.diagnostic.get(library)) do
    if d.code == 'duplicate-name' then return true end
  end
  return false
end, 20)
check(found, 'no duplicate-name diagnostic on the changed library')
local last = vim.api.nvim_buf_line_count(library)
for _, d in ipairs(vim.diagnostic.get(library)) do
  if d.code == 'duplicate-name' then
    check(d.lnum == last - 2 and d.col == 1, 'duplicate-name at ' .. d.lnum .. ':' .. d.col)
    check(d.severity == vim.diagnostic.severity.WARN, 'duplicate-name is no warning')
  end
end

-- Definition and hover on max( in program.c.
local line_number, column
for number, line in ipairs(vim.api.nvim_buf_get_lines(program, 0, -1, false)) do
  local at = line:find('max%(values')
  if at then line_number, column = number - 1, at end
end
local params = {
  textDocument = { uri = vim.uri_from_bufnr(program) },
  position = { line = line_number, character = column },
}
local definition = vim.lsp.buf_request_sync(program, 'textDocument/definition', params, 5000)
local location = definition and definition[client_id] and definition[client_id].result
check(location ~= nil, 'no definition')
if location then
  check(location.uri == vim.uri_from_bufnr(library), 'definition in ' .. tostring(location.uri))
  check(location.range.start.line == 7 and location.range.start.character == 5,
    'definition at ' .. location.range.start.line .. ':' .. location.range.start.character)
end
local hover = vim.lsp.buf_request_sync(program, 'textDocument/hover', params, 5000)
local contents = hover and hover[client_id] and hover[client_id].result and hover[client_id].result.contents
check(contents ~= nil and contents.value:find('%%min max', 1) ~= nil, 'hover without the block\'s header')
check(contents ~= nil and contents.value:find("selected by 'max'", 1, true) ~= nil, 'hover without what selects it')

vim.lsp.stop_client(client_id)
if #failures > 0 then
  io.stderr:write('neovim test: ' .. table.concat(failures, '; ') .. '\n')
  vim.cmd('cquit 1')
end
io.stdout:write('neovim test: a diagnostic, a definition and a hover\n')
vim.cmd('qall!')
