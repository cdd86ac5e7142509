# Run by cpack on the staged files before it packs them
# (CPACK_PRE_BUILD_SCRIPTS), after packaging/cpack-project.cmake has set
# SOURCE_DATE_EPOCH.
#
# rpmbuild only lowers the files' times to SOURCE_DATE_EPOCH: a file that
# is installed straight from the source (the copyright) keeps an earlier
# time of its own, which differs from checkout to checkout. The RPM's files
# all get the source's time instead, as CPack gives the .deb's.
if(CPACK_GENERATOR STREQUAL "RPM")
  file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
  execute_process(COMMAND touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" ${staged} COMMAND_ERROR_IS_FATAL ANY)
endif()
