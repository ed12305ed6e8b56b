#pragma once
#include <ctime>
#include <string>

namespace store {

// The date text of a note: the user's short date (the locale's D_FMT of LC_TIME), a blank and
// the long time (T_FMT); the time is left out when it is 00:00:00 to the second. UTF-8.
std::string DateTimeToStr(std::time_t when);
std::string DateTimeToStr(const std::tm& localTime);

} // namespace store
