#pragma once

// Shared by the Linux process starters.

#include <csignal>
#include <spawn.h>

namespace Platform {

// Attributes under which a started program gets default signal handling and nothing
// blocked, whatever this process (a GUI, a test runner) has set up for itself. The caller
// destroys them after posix_spawn.
inline void InitChildSignalAttributes(posix_spawnattr_t& AAttributes)
{
    posix_spawnattr_init(&AAttributes);
    sigset_t defaults;
    sigset_t noneBlocked;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGCHLD);
    sigemptyset(&noneBlocked);
    posix_spawnattr_setsigdefault(&AAttributes, &defaults);
    posix_spawnattr_setsigmask(&AAttributes, &noneBlocked);
    posix_spawnattr_setflags(&AAttributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

} // namespace Platform
