# Included by CMakeLists.txt: the RPM's %changelog, made from
# debian/changelog (the one changelog the source keeps), newest first, an
# entry for each of its own:
#
#   * Thu Dec 24 2026 The rururid developers <rururid@example.org> - 1.1-1
#   - rururid-print: the month as a one-page PDF, ...
#     paper, ...
#
# rpm_changelog(<debian/changelog> <release> <file written>)
function(rpm_changelog changelog release out)
  file(STRINGS "${changelog}" lines)
  set(entries "")
  set(body "")
  set(version "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[a-z0-9.+-]+ \\(([^)]+)\\) ")
      set(version "${CMAKE_MATCH_1}")
      set(body "")
    elseif(line MATCHES "^  \\* (.*)$")
      string(APPEND body "- ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^    (.*)$")
      string(APPEND body "  ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^ -- (.+)  ([A-Z][a-z][a-z]), ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ")
      string(APPEND entries "* ${CMAKE_MATCH_2} ${CMAKE_MATCH_4} ${CMAKE_MATCH_3} ${CMAKE_MATCH_5} "
        "${CMAKE_MATCH_1} - ${version}-${release}\n${body}\n")
    elseif(NOT line MATCHES "^ *$")
      message(FATAL_ERROR "${changelog}: a line of no entry's form: ${line}")
    endif()
  endforeach()
  if(entries STREQUAL "")
    message(FATAL_ERROR "${changelog}: no entry")
  endif()
  string(STRIP "${entries}" entries)
  # Written anew only where it changed, for the cpack runs that read it.
  file(WRITE "${out}.new" "${entries}\n")
  file(COPY_FILE "${out}.new" "${out}" ONLY_IF_DIFFERENT)
  file(REMOVE "${out}.new")
endfunction()
