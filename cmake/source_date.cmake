# murv_changelog_epoch(<changelog> <out-var>): the time of the latest entry
# of a Debian changelog (its first trailer line, " -- Name <address>  Tue,
# 22 Dec 2026 12:00:00 +0000"), in seconds since 1970-01-01 00:00 UTC: the
# date the sources keep of their last release, for SOURCE_DATE_EPOCH where
# there is no git history to take it from (a source archive).
function(murv_changelog_epoch changelog out_var)
  file(STRINGS "${changelog}" trailers REGEX "^ -- ")
  list(GET trailers 0 trailer)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  if(NOT trailer MATCHES
      ", ([0-9]?[0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ([0-9][0-9]):([0-9][0-9]):([0-9][0-9]) ([-+])([0-9][0-9])([0-9][0-9])$")
    message(FATAL_ERROR "${changelog}: the latest entry's trailer line has no date in Debian's form: ${trailer}")
  endif()
  set(day ${CMAKE_MATCH_1})
  list(FIND months ${CMAKE_MATCH_2} month)
  set(year ${CMAKE_MATCH_3})
  if(month LESS 0)
    message(FATAL_ERROR "${changelog}: no such month as ${CMAKE_MATCH_2} in ${trailer}")
  endif()
  # Days since 1970-01-01 of a date in the proleptic Gregorian calendar,
  # counted from 1 March of year 0, so that a leap day ends its year.
  math(EXPR month "${month} + 1")
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
  endif()
  math(EXPR days "${year} * 365 + ${year} / 4 - ${year} / 100 + ${year} / 400
                  + (153 * ((${month} + 9) % 12) + 2) / 5 + ${day} - 1 - 719468")
  # Leading zeros are harmless to math(): it reads decimal. A zone east of
  # UTC (+hhmm) is ahead of it: UTC is the local time less the offset.
  math(EXPR offset "(${CMAKE_MATCH_8} * 60 + ${CMAKE_MATCH_9}) * 60")
  if(CMAKE_MATCH_7 STREQUAL "+")
    math(EXPR offset "-${offset}")
  endif()
  math(EXPR epoch "${days} * 86400 + ${CMAKE_MATCH_4} * 3600 + ${CMAKE_MATCH_5} * 60 + ${CMAKE_MATCH_6} + ${offset}")
  set(${out_var} ${epoch} PARENT_SCOPE)
endfunction()
