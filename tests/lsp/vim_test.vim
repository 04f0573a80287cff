" Vim's own LSP channel (job_start's "lsp" mode, Vim 9.0) on murv-lsp, as
" a plugin would drive it, headless: opens a program text and its library,
" changes the library by a ranged edit without saving it, and checks a
" diagnostic, a definition and a hover, then the exit status. Run by
" tests/lsp_vim_test.sh:
"   MURV_LSP=... MURV_DIR=... MURV_RESULT=... vim -N -u NONE -i NONE -n -es -S vim_test.vim
let s:dir = $MURV_DIR
let s:failures = []
let s:published = {}

function s:Check(holds, what) abort
  if !a:holds
    call add(s:failures, a:what)
  endif
endfunction

function s:Finish() abort
  " Vim's own output is no plain stream in Ex mode: the verdict goes to a
  " file, which the script prints.
  if empty(s:failures)
    call writefile(['vim test: a diagnostic, a definition, a hover and the exit status'], $MURV_RESULT)
    qall!
  endif
  call writefile(['vim test: ' .. join(s:failures, '; ')], $MURV_RESULT)
  cquit 1
endfunction

" The server's notifications: each document's last diagnostics.
function s:Notified(channel, message) abort
  if get(a:message, 'method', '') ==# 'textDocument/publishDiagnostics'
    let s:published[a:message.params.uri] = a:message.params.diagnostics
  endif
endfunction

function s:Uri(name) abort
  return 'file://' .. s:dir .. '/' .. a:name
endfunction

function s:Request(method, params) abort
  let answer = ch_evalexpr(s:channel, #{method: a:method, params: a:params}, #{timeout: 5000})
  return get(answer, 'result', v:null)
endfunction

let s:job = job_start([$MURV_LSP], #{in_mode: 'lsp', out_mode: 'lsp', err_mode: 'raw',
      \ callback: function('s:Notified')})
let s:channel = job_getchannel(s:job)
let s:initialized = s:Request('initialize', #{processId: getpid(), rootUri: 'file://' .. s:dir,
      \ capabilities: {}, initializationOptions: #{debounce: 10}})
call s:Check(type(s:initialized) == v:t_dict, 'no answer to initialize')
if type(s:initialized) != v:t_dict
  call s:Finish()
endif
call s:Check(s:initialized.capabilities.textDocumentSync.change == 2, 'no incremental synchronization')
call ch_sendexpr(s:channel, #{method: 'initialized', params: {}})

let s:library = readfile(s:dir .. '/mathlib.murv')
let s:program = readfile(s:dir .. '/program.c')
for [s:name, s:language, s:lines] in [['mathlib.murv', 'murv', s:library], ['program.c', 'c', s:program]]
  call ch_sendexpr(s:channel, #{method: 'textDocument/didOpen', params: #{textDocument:
        \ #{uri: s:Uri(s:name), languageId: s:language, version: 1, text: join(s:lines, "\n") .. "\n"}}})
endfor

" An unsaved second block providing max, which program.c selects, added at
" the library's end.
let s:end = len(s:library)
call ch_sendexpr(s:channel, #{method: 'textDocument/didChange', params: #{
      \ textDocument: #{uri: s:Uri('mathlib.murv'), version: 2},
      \ contentChanges: [#{range: #{start: #{line: s:end, character: 0}, end: #{line: s:end, character: 0}},
      \                    text: "%max\nstatic long max2;\n"}]}})
let s:duplicate = {}
for s:wait in range(250)
  for s:diagnostic in get(s:published, s:Uri('mathlib.murv'), [])
    if get(s:diagnostic, 'code', '') ==# 'duplicate-name'
      let s:duplicate = s:diagnostic
    endif
  endfor
  if !empty(s:duplicate)
    break
  endif
  sleep 20m
endfor
call s:Check(!empty(s:duplicate), 'no duplicate-name diagnostic on the changed library')
if !empty(s:duplicate)
  call s:Check(s:duplicate.range.start == #{line: s:end, character: 1}, 'duplicate-name at ' .. string(s:duplicate.range.start))
endif

" Definition and hover on max( in program.c.
let s:line = match(s:program, 'max(values')
let s:at = #{textDocument: #{uri: s:Uri('program.c')}, position: #{line: s:line, character: match(s:program[s:line], 'max(') + 1}}
let s:definition = s:Request('textDocument/definition', s:at)
call s:Check(type(s:definition) == v:t_dict && s:definition.uri ==# s:Uri('mathlib.murv')
      \ && s:definition.range.start == #{line: 7, character: 5}, 'definition ' .. string(s:definition))
let s:hover = s:Request('textDocument/hover', s:at)
let s:text = type(s:hover) == v:t_dict ? s:hover.contents.value : ''
call s:Check(s:text =~# '%min max', 'hover without the block''s header')
call s:Check(stridx(s:text, "selected by 'max'") >= 0, 'hover without what selects it')

call s:Request('shutdown', v:null)
call ch_sendexpr(s:channel, #{method: 'exit'})
for s:wait in range(250)
  if job_status(s:job) !=# 'run'
    break
  endif
  sleep 20m
endfor
call s:Check(job_info(s:job).exitval == 0, 'exit status ' .. job_info(s:job).exitval)
call s:Finish()
