#pragma once
#include "store/NoteText.h"

#include <ctime>
#include <string>

namespace store {

// The date text of a note: the user's short date (the locale's D_FMT of LC_TIME), a blank and
// the long time (T_FMT); the time is left out when it is 00:00:00 to the second. UTF-8.
std::string DateTimeToStr(std::time_t when);
std::string DateTimeToStr(const std::tm& localTime);

// The date text of `when` as a notes file of `encoding` stores it. Where the locale's text holds
// a character that the file cannot store (a Russian or Japanese date in Windows-1252), the
// numeric form "2001-03-03 14:05:09" (time left out at midnight) stands in, so that a note can
// still be created.
std::string DateTimeToStored(std::time_t when, NotesEncoding encoding);

} // namespace store
