# The manual pages in docs/ are read as they are (`man -l docs/murv.1`), so
# each carries on its .TH line the project's version and the date of its
# last change, written out:
#   .TH MURV 1 2027-01-04 "murv 1.0.0" "User Commands"
# The version is project(VERSION)'s; the test manual_pages_name_the_project
# (tests/manual_pages_check.cmake) holds each page to it, and its date to
# the page's last commit.

# murv_manual_page_fields(<page> <date-var> <version-var>): the date and the
# version that the .TH line of <page> gives, "" for what it lacks.
function(murv_manual_page_fields page date_var version_var)
  file(STRINGS "${page}" title REGEX "^\\.TH ")
  set(${date_var} "" PARENT_SCOPE)
  set(${version_var} "" PARENT_SCOPE)
  if(title MATCHES "^\\.TH [^ ]+ [1-9] \"?([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])\"? \"murv ([^\"]*)\"")
    set(${date_var} "${CMAKE_MATCH_1}" PARENT_SCOPE)
    set(${version_var} "${CMAKE_MATCH_2}" PARENT_SCOPE)
  endif()
endfunction()

# murv_installed_manual_page(<page> <installed>): writes <installed>, the
# page as it is installed: <page> itself, which names this version. A page
# that names another (project(VERSION) changed, the pages not yet) is
# installed naming this one, with a warning, as the installed page must be
# right whatever the page in docs/ says; its test fails meanwhile.
function(murv_installed_manual_page page installed)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${page}")
  file(READ "${page}" text)
  murv_manual_page_fields("${page}" date version)
  if(version STREQUAL "" OR date STREQUAL "")
    message(FATAL_ERROR "${page}: the .TH line gives no date (YYYY-MM-DD) and \"murv <version>\"")
  endif()
  if(NOT version STREQUAL PROJECT_VERSION)
    message(WARNING "${page} names murv ${version}, the project is ${PROJECT_VERSION}: "
      "the page is installed naming ${PROJECT_VERSION}; update its .TH line, with the date")
    string(REGEX REPLACE "(\n\\.TH [^\n]*)\"murv [^\"]*\"" "\\1\"murv ${PROJECT_VERSION}\"" text "${text}")
  endif()
  # Written only when it changes, so that a new configure leaves it be.
  if(EXISTS "${installed}")
    file(READ "${installed}" before)
    if(before STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE "${installed}" "${text}")
endfunction()
