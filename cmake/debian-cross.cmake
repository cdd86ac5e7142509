# Cross build for another Debian architecture with Debian's cross compilers
# (g++-aarch64-linux-gnu, g++-arm-linux-gnueabihf, g++-riscv64-linux-gnu,
# g++-s390x-linux-gnu, ...). RURURID_CROSS_TRIPLE is the GNU triple of the
# target, as the compiler's name starts: aarch64-linux-gnu, say
# (dpkg-architecture -a arm64 -qDEB_HOST_GNU_TYPE). The programs run here
# under qemu-user: qemu-aarch64 -L /usr/aarch64-linux-gnu build/rururid.
set(CMAKE_SYSTEM_NAME Linux)
if(NOT DEFINED RURURID_CROSS_TRIPLE)
  set(RURURID_CROSS_TRIPLE "$ENV{RURURID_CROSS_TRIPLE}")
endif()
if(NOT RURURID_CROSS_TRIPLE MATCHES "^([a-z0-9_]+)-linux-gnu[a-z0-9]*$")
  message(FATAL_ERROR "RURURID_CROSS_TRIPLE must be a Debian triple such as aarch64-linux-gnu, "
    "not '${RURURID_CROSS_TRIPLE}'")
endif()
set(CMAKE_SYSTEM_PROCESSOR ${CMAKE_MATCH_1})
# The checks of try_compile run this file again, in folders of their own.
set(ENV{RURURID_CROSS_TRIPLE} ${RURURID_CROSS_TRIPLE})

set(CMAKE_C_COMPILER ${RURURID_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${RURURID_CROSS_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${RURURID_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
