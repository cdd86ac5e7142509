// The users of the tests that run the tool as someone other than root, as
// a shared folder has them: numbers alone, and one account with a name.
#pragma once

#include <sys/types.h>

inline constexpr uid_t stranger_uid = 54321;  // owns what the running user did not make
inline constexpr uid_t user_uid = 54322;      // runs the tool
inline constexpr gid_t team_gid = 54323;      // a group the running user is in

// The uid of the account rururid-test, made on first use (needs root).
uid_t named_user_uid();

// A uid that no account has and no process on the machine runs as, for a
// test that counts that user's processes.
uid_t unused_uid();
