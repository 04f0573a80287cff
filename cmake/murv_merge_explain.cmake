# murv-explain in murv_merge()'s build step (the EXPLAIN option): its
# warnings in the build log as a compiler's appear, and nothing else.

# murv_merge_warnings_of(<report> <out-var>): the warning diagnostics of
# murv-explain's text report, each with the lines that follow it (the
# source line and the caret under the place), without the notes and their
# lines and without the closing count ("S of B blocks selected, [E errors,
# ]W warnings"). Diagnostics are told apart by their first line,
# "FILE:LINE[:COLUMN]: KIND: TEXT" as GCC writes it; "error" counts with
# the warnings, as murv-explain writes warnings made errors so.
function(murv_merge_warnings_of report out_var)
  # CMake lists give ';', '[', ']' and '\' meanings of their own: the lines
  # become a list with those characters masked, and unmasked when kept.
  string(ASCII 1 mark)
  string(REPLACE "${mark}" "${mark}M" masked "${report}")
  string(REPLACE "\\" "${mark}B" masked "${masked}")
  string(REPLACE ";" "${mark}S" masked "${masked}")
  string(REPLACE "[" "${mark}O" masked "${masked}")
  string(REPLACE "]" "${mark}C" masked "${masked}")
  string(REPLACE "\n" ";" lines "${masked}")

  string(ASCII 27 escape)
  set(kept "")
  set(keeping FALSE)
  foreach(line IN LISTS lines)
    murv_merge_unmask("${line}" plain)
    # Colours (an escape, '[', digits and ';', 'm') and a Windows line end
    # do not change what a line is.
    string(REGEX REPLACE "${escape}\\[[0-9;]*m" "" plain "${plain}")
    string(REGEX REPLACE "\r$" "" plain "${plain}")
    if(plain MATCHES "^[^ \t].*:[0-9]+(:[0-9]+)?: (warning|error|fatal error): ")
      set(keeping TRUE)
    elseif(plain MATCHES "^[^ \t].*: note: "
           OR plain MATCHES "^[0-9]+ of [0-9]+ blocks? selected, ([0-9]+ errors?, )?[0-9]+ warnings?$")
      set(keeping FALSE)
    endif()
    if(keeping)
      string(APPEND kept "${line}\n")
    endif()
  endforeach()
  murv_merge_unmask("${kept}" kept)
  string(REGEX REPLACE "\n+$" "" kept "${kept}")
  set(${out_var} "${kept}" PARENT_SCOPE)
endfunction()

# murv_merge_unmask(<masked> <out-var>): undoes the masks above, the mark's
# own last, so that no unmasked character makes a new mask.
function(murv_merge_unmask masked out_var)
  string(ASCII 1 mark)
  string(REPLACE "${mark}C" "]" masked "${masked}")
  string(REPLACE "${mark}O" "[" masked "${masked}")
  string(REPLACE "${mark}S" ";" masked "${masked}")
  string(REPLACE "${mark}B" "\\" masked "${masked}")
  string(REPLACE "${mark}M" "${mark}" masked "${masked}")
  set(${out_var} "${masked}" PARENT_SCOPE)
endfunction()

# murv_merge_explain(<murv-explain> <library> <input> <warnings-as-errors>
#                    <out-var>): runs murv-explain on the pair and shows its
# warnings, with -Werror when warnings are to fail the step. Its exit
# status, as a compiler's, says what it found: 0 no error (but maybe
# warnings), 1 errors, 2 (or a crash) that it could not read the files.
# Sets <out-var> to why the step must fail, or to "" when it may go on.
function(murv_merge_explain explain library input warnings_as_errors out_var)
  set(${out_var} "" PARENT_SCOPE)
  set(options "")
  if(warnings_as_errors)
    set(options -Werror)
  endif()
  execute_process(COMMAND "${explain}" ${options} "${library}" "${input}"
    OUTPUT_VARIABLE report
    ERROR_VARIABLE errors
    RESULT_VARIABLE status)
  if(NOT status STREQUAL "0" AND NOT status STREQUAL "1")
    string(STRIP "${errors}\n${report}" messages)
    message("${messages}")
    set(${out_var} "murv-explain failed (${status}) on ${library} and ${input}" PARENT_SCOPE)
    return()
  endif()
  murv_merge_warnings_of("${report}" warnings)
  # A report in a form this does not know, whose status or closing count
  # says it holds something, is shown whole.
  string(REGEX MATCH "blocks? selected, ([0-9]+ errors?, )?[0-9]+ warnings?\n*$" counts "${report}")
  if(warnings STREQUAL "" AND (status STREQUAL "1" OR NOT counts MATCHES "selected, 0 warnings"))
    string(STRIP "${report}" warnings)
  endif()
  if(NOT warnings STREQUAL "")
    message("${warnings}")
  endif()
  if(status STREQUAL "1")
    if(warnings_as_errors)
      set(${out_var} "murv-explain warns about ${library} or ${input}, and WARNINGS_AS_ERRORS makes that an error"
          PARENT_SCOPE)
    else()
      set(${out_var} "murv-explain reports errors about ${library} or ${input}" PARENT_SCOPE)
    endif()
  endif()
endfunction()
