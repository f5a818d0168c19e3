#pragma once

// What a program needs to keep per-user state beside the user's documents and to tell
// whether another run of it is still alive.

#include <string>

namespace Platform {

// The folder for per-user state that outlives a run (recovery copies of unsaved text):
// $XDG_STATE_HOME when it is set to an absolute path, else ~/.local/state. No trailing
// delimiter. Not created here.
std::string UserStateDirectory();

// Names the running process among every process of this boot (a process id alone is
// reused): its id and its start time.
std::string CurrentProcessTag();
// True while the process that a tag of CurrentProcessTag names runs.
bool IsProcessTagRunning(const std::string& ATag);

} // namespace Platform
