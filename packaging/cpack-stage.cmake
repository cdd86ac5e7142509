# Run by cpack on the staged files before it packs them
# (CPACK_PRE_BUILD_SCRIPTS), after packaging/cpack-project.cmake has set
# SOURCE_DATE_EPOCH.
#
# The folders cpack made for the files get the mode that the packager's
# umask leaves of 0755 (CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS is
# only asked of mkdir): drwx------ under umask 077, which the package would
# install so. Each is made 0755; the files have 0644 or 0755 from install().
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
set(folders "")
foreach(path IN LISTS staged)
  if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}")
    list(APPEND folders "${path}")
  endif()
endforeach()
if(folders)
  file(CHMOD ${folders} PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()

# rpmbuild only lowers the files' times to SOURCE_DATE_EPOCH: a file that
# is installed straight from the source (the copyright) keeps an earlier
# time of its own, which differs from checkout to checkout. The RPM's files
# all get the source's time instead, as CPack gives the .deb's.
if(CPACK_GENERATOR STREQUAL "RPM")
  execute_process(COMMAND touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" ${staged} COMMAND_ERROR_IS_FATAL ANY)
endif()
