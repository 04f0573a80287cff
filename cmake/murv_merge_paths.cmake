# Which file a path names, for murv_merge(): when it is configured and again
# by its build step, since links may change in between. murv refuses an
# output that is its library or its input; murv_merge() refuses it before
# anything runs, and so never writes over, or deletes, a source.

# murv_merge_real_path(<path> <out-var>): the absolute <path> with every
# symbolic link followed, also when the file does not exist yet (an output
# before its first build, or a link to a file still to be made): the deepest
# part of it that exists is resolved and the rest appended as written.
function(murv_merge_real_path path out_var)
  set(missing "")
  foreach(hop RANGE 40)
    if(EXISTS "${path}")
      file(REAL_PATH "${path}" path)
      break()
    elseif(IS_SYMLINK "${path}")
      file(READ_SYMLINK "${path}" target)
      cmake_path(GET path PARENT_PATH parent)
      cmake_path(ABSOLUTE_PATH target BASE_DIRECTORY "${parent}" NORMALIZE)
      set(path "${target}")
    else()
      cmake_path(GET path PARENT_PATH parent)
      if(parent STREQUAL path)
        break()
      endif()
      cmake_path(GET path FILENAME name)
      list(PREPEND missing "${name}")
      set(path "${parent}")
    endif()
  endforeach()
  cmake_path(APPEND path ${missing})
  set(${out_var} "${path}" PARENT_SCOPE)
endfunction()

# murv_merge_source_at_output(<output> <library> <input> <out-var>): sets
# <out-var> to the source, <input> or <library>, that <output> names once
# links are followed, or to "" when it names neither. Windows and macOS
# file names ignore case, so there the comparison does too.
function(murv_merge_source_at_output output library input out_var)
  murv_merge_real_path("${output}" real_output)
  foreach(source IN ITEMS "${input}" "${library}")
    murv_merge_real_path("${source}" real_source)
    if(CMAKE_HOST_WIN32 OR CMAKE_HOST_APPLE)
      string(TOLOWER "${real_source}" real_source)
      string(TOLOWER "${real_output}" real_output)
    endif()
    if(real_output STREQUAL real_source)
      set(${out_var} "${source}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out_var} "" PARENT_SCOPE)
endfunction()

# murv_merge_step_files(<output> <temporary-var> <lock-var>): the two hidden
# files beside <output> that its build step uses, named from <output> alone
# so that murv_merge() can tell the build about them: the temporary file
# murv writes, renamed over <output> on success (beside it, so the rename
# stays on one file system), and the lock that keeps two builds from running
# the step on one output at once. Hidden, so that globs over the directory
# skip them.
function(murv_merge_step_files output temporary_var lock_var)
  cmake_path(GET output PARENT_PATH dir)
  cmake_path(GET output FILENAME name)
  set(${temporary_var} "${dir}/.${name}.murv-tmp" PARENT_SCOPE)
  set(${lock_var} "${dir}/.${name}.murv-lock" PARENT_SCOPE)
endfunction()
