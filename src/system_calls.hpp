// What each system does its own way, for the store and the tools' opening:
// renames that Linux can make without replacing or by exchange, randomness,
// room taken ahead, extended attributes, file flags, unnamed files, the
// name of an open file and a folder named through a descriptor.
// system_calls-linux.cpp has Linux's, system_calls-posix.cpp those of
// macOS and the BSDs. Everything else the tools call is the C library's,
// called as it is.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace sys {

// renameat that fails with EEXIST where to names a file (Linux's
// RENAME_NOREPLACE); EINVAL where the system or the file system has none.
int rename_no_replace(int from_folder, const char* from, int to_folder, const char* to);
// Swaps the names from and to, both of which must name something (Linux's
// RENAME_EXCHANGE); EINVAL where the system or the file system cannot.
int exchange_names(int from_folder, const char* from, int to_folder, const char* to);

// length bytes of the system's randomness into bytes, which keep what they
// held where it has none (names made with them are still settled by
// O_EXCL).
void random_bytes(unsigned char* bytes, std::size_t length);

// Takes the room for the first length bytes of the regular file fd ahead,
// where the file system can, without changing its size: false when there
// is none (a full disk, a quota).
bool take_room(int fd, std::size_t length);

// The extended attributes of fd (on Linux its ACL among them), as the
// C library's flistxattr, fgetxattr, fsetxattr and fremovexattr have them,
// links never followed; where there are none, none.
ssize_t list_attributes(int fd, char* names, std::size_t size);
ssize_t get_attribute(int fd, const char* name, void* value, std::size_t size);
void set_attribute(int fd, const char* name, const void* value, std::size_t size);
void remove_attribute(int fd, const char* name);

// Gives the file to (status made) the file flags of from (status earlier)
// that a write in place keeps and its owner may give (chattr's s u c S d A
// j t m C on Linux; nodump and hidden on the BSDs and macOS); false when
// they cannot be given.
bool keep_file_flags(int from, const struct stat& earlier, int to, const struct stat& made);

// True when no name in folder can be removed or replaced (an append-only
// or immutable folder).
bool names_are_fixed(int folder);

// A file in folder with no name yet (Linux's O_TMPFILE), open for writing,
// made as open(O_CREAT, mode) makes a file there; -1 with errno EOPNOTSUPP
// where the system or the file system has none.
int open_unnamed(int folder, mode_t mode);

// Gives the unnamed file fd the name name in folder; false (errno set) when
// it cannot have it, ENOENT where it cannot be named at all (no /proc).
bool link_unnamed(int fd, int folder, const char* name);

// The name by which the kernel reached the file open on fd, in full, into
// name of size bytes; false when it cannot be told.
bool name_of_descriptor(int fd, char* name, std::size_t size);

// A descriptor of folder that the programs this one starts inherit, and a
// name that reaches the folder through it, whatever the folder's own name
// holds, into name of descriptor_path_size bytes (descriptor_path.hpp);
// -1 (name "") where the system has no such names.
int open_inherited_folder(const char* folder, char* name);

}  // namespace sys
