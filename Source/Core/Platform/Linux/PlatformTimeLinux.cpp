// The calendar time on Linux.

#include "Platform/PlatformTime.h"

namespace Platform {

std::tm LocalTime(std::time_t AMoment)
{
    std::tm result {};
    localtime_r(&AMoment, &result);
    return result;
}

} // namespace Platform
