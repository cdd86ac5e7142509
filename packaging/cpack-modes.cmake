# Run by cpack on the packages it has made (CPACK_POST_BUILD_SCRIPTS).
#
# CPack gives the members of a .deb (debian-binary, control.tar.gz,
# data.tar.gz) the modes that the packager's umask gave the files it made
# them from: rw-rw-r-- under umask 002, rw------- under 077. Each gets
# rw-r--r--, as dpkg-deb gives them, so that one source makes the same
# package under any umask. What the members hold has its modes from the
# install already (CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS, install()).
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  file(SIZE "${package}" size)
  # After the archive's "!<arch>\n", each member: a header of its name (16
  # bytes), time (12), owner (6), group (6), mode (8, octal), size (10) and
  # "`\n", then its bytes, padded to an even count.
  set(at 8)
  while(at LESS size)
    file(READ "${package}" header OFFSET ${at} LIMIT 60)
    string(SUBSTRING "${header}" 48 10 member_size)
    string(STRIP "${member_size}" member_size)
    if(NOT member_size MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${package}: no member at ${at}")
    endif()
    math(EXPR mode_at "${at} + 40")
    execute_process(COMMAND printf "100644  "
      COMMAND dd "of=${package}" bs=1 seek=${mode_at} conv=notrunc status=none
      COMMAND_ERROR_IS_FATAL ANY)
    math(EXPR at "${at} + 60 + ${member_size} + ${member_size} % 2")
  endwhile()
endforeach()
