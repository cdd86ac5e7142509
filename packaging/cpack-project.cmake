# Read by cpack before it makes each package (CPACK_PROJECT_CONFIG_FILE).
#
# Every time in the packages is the source's own, handed to the packagers
# as SOURCE_DATE_EPOCH: the time of the commit checked out in the source
# folder, or, in a source without its git history (an unpacked archive),
# the time of the newest entry in debian/changelog. One source so gives
# the same bytes in any folder at any time. A SOURCE_DATE_EPOCH already in
# the environment wins.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(source "${CPACK_RURURID_SOURCE_DIR}")
  set(epoch "")
  find_program(RURURID_GIT git)
  if(RURURID_GIT)
    # Only the source's own history: an unpacked archive inside another
    # checkout must not take that checkout's commit time.
    execute_process(COMMAND "${RURURID_GIT}" -C "${source}" rev-parse --show-toplevel
      OUTPUT_VARIABLE top RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(status EQUAL 0)
      file(REAL_PATH "${top}" top)
      file(REAL_PATH "${source}" real_source)
    endif()
    if(status EQUAL 0 AND top STREQUAL real_source)
      execute_process(COMMAND "${RURURID_GIT}" -C "${source}" log -1 --format=%ct HEAD
        OUTPUT_VARIABLE epoch RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(NOT status EQUAL 0 OR NOT epoch MATCHES "^[0-9]+$")
        set(epoch "")
      endif()
    endif()
  endif()

  if(epoch STREQUAL "")
    # The trailer of the top entry: " -- Name <address>  Tue, 22 Dec 2026 00:00:00 +0000".
    file(STRINGS "${source}/debian/changelog" trailer REGEX "^ -- " LIMIT_COUNT 1)
    set(date_pattern "^ -- .*  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ([0-9][0-9]):([0-9][0-9]):([0-9][0-9]) ([-+])([0-9][0-9])([0-9][0-9])$")
    if(NOT trailer MATCHES "${date_pattern}")
      message(FATAL_ERROR "debian/changelog: no date in the trailer of its top entry: ${trailer}")
    endif()
    set(day ${CMAKE_MATCH_1})
    set(year ${CMAKE_MATCH_3})
    set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    list(FIND months "${CMAKE_MATCH_2}" month)
    if(month LESS 0)
      message(FATAL_ERROR "debian/changelog: no month called ${CMAKE_MATCH_2}")
    endif()
    # Days since 1970-01-01 of a date of the proleptic Gregorian calendar,
    # counted in years that begin on 1 March (so that the leap day ends
    # them); every changelog date is after 1970, so all is positive.
    math(EXPR month "${month} + 1")
    if(month LESS_EQUAL 2)
      math(EXPR year "${year} - 1")
      math(EXPR shifted_month "${month} + 9")
    else()
      math(EXPR shifted_month "${month} - 3")
    endif()
    math(EXPR era "${year} / 400")
    math(EXPR year_of_era "${year} - ${era} * 400")
    math(EXPR day_of_year "(153 * ${shifted_month} + 2) / 5 + ${day} - 1")
    math(EXPR day_of_era "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
    math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
    math(EXPR offset "${CMAKE_MATCH_8} * 3600 + ${CMAKE_MATCH_9} * 60")
    if(CMAKE_MATCH_7 STREQUAL "-")
      math(EXPR offset "-${offset}")
    endif()
    math(EXPR epoch "${days} * 86400 + ${CMAKE_MATCH_4} * 3600 + ${CMAKE_MATCH_5} * 60 + ${CMAKE_MATCH_6} - ${offset}")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()
