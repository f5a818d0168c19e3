// Linux implementation of the per-user state folder and the process tags.

#include "Platform/PlatformSession.h"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <string>
#include <unistd.h>

namespace Platform {

namespace {

std::string HomeDirectory()
{
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home == '/')
        return home;
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return entry->pw_dir;
    return "/tmp";
}

std::string WithoutTrailingDelimiters(std::string APath)
{
    while (APath.size() > 1 && APath.back() == '/')
        APath.pop_back();
    return APath;
}

// The process's start time in clock ticks after boot (field 22 of /proc/PID/stat), or ""
// when there is no such process or it has ended and only waits to be reaped.
std::string ProcessStartTime(const std::string& APid)
{
    std::ifstream stat("/proc/" + APid + "/stat");
    std::string text;
    if (!stat || !std::getline(stat, text))
        return std::string();
    // The command name (field 2) is in parentheses and may hold blanks and parentheses.
    const size_t afterName = text.rfind(')');
    if (afterName == std::string::npos)
        return std::string();
    std::istringstream fields(text.substr(afterName + 1));
    std::string field;
    for (int number = 3; number <= 22; ++number) {
        if (!(fields >> field))
            return std::string();
        if (number == 3 && (field == "Z" || field == "X"))
            return std::string();
    }
    return field;
}

} // namespace

std::string UserStateDirectory()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    // The base directory rules: a relative path is invalid and ignored.
    if (state != nullptr && *state == '/')
        return WithoutTrailingDelimiters(state);
    return WithoutTrailingDelimiters(HomeDirectory()) + "/.local/state";
}

std::string CurrentProcessTag()
{
    const std::string pid = std::to_string(getpid());
    return pid + ":" + ProcessStartTime(pid);
}

bool IsProcessTagRunning(const std::string& ATag)
{
    const size_t colon = ATag.find(':');
    if (colon == std::string::npos || colon == 0 || ATag.find_first_not_of("0123456789") != colon)
        return false;
    const std::string pid = ATag.substr(0, colon);
    const std::string startTime = ProcessStartTime(pid);
    return !startTime.empty() && startTime == ATag.substr(colon + 1);
}

} // namespace Platform
