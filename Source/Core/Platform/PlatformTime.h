#pragma once

// The calendar time of the user's time zone.

#include <ctime>

namespace Platform {

// Local calendar time of a moment.
std::tm LocalTime(std::time_t AMoment);

} // namespace Platform
