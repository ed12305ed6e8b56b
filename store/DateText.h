#pragma once
#include "store/NoteText.h"

#include <ctime>
#include <string>
#include <vector>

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

// The shapes that a real date text of the locale takes, each digit written as '0', without
// repeats: the locale's short date and long time over every month, weekday and half of the day,
// the same with the year in four digits (as notes files made under other settings often hold
// it), and the numeric form that stands in where Windows-1252 cannot hold the locale's text.
// No real date text is wider than the widest of them drawn with a font's widest digit for '0'.
std::vector<std::string> DateTextShapes();

} // namespace store
