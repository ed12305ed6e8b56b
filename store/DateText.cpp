/*
 * Turns times into the locale's date text, with a numeric form for notes files whose encoding
 * cannot hold that text. The patterns come from nl_langinfo at each call, so the result follows
 * the locale set at that moment. strftime's output is in the locale's character set, so date and
 * time are joined first and then converted once to UTF-8. DateTextShapes sends made-up times
 * through the same formatting and conversion and then flattens the digits.
 */
#include "store/DateText.h"

#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <set>
#include <vector>

namespace store {
namespace {

std::string Format(const char* format, const std::tm& when) {
    // A leading blank tells an empty result apart from a buffer that was too small.
    const std::string marked = std::string(" ") + format;
    std::vector<char> buffer(64);
    for (;;) {
        const std::size_t length =
            std::strftime(buffer.data(), buffer.size(), marked.c_str(), &when);
        if (length > 0) {
            // The first byte is the marking blank and is dropped; an empty format gives length 1
            // and so an empty string.
            return std::string(buffer.data() + 1, length - 1);
        }
        // The buffer doubles from 64 bytes; at 4096 it still grows once more, so the last try has
        // 8192 bytes before an empty text is returned.
        if (buffer.size() > 4096) {
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool IsAscii(const std::string& text) {
    for (const char c : text) {
        // Without the cast, a byte such as 0xC3 would be negative where char is signed and would
        // pass as ASCII.
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

// The locale's formats give text in the locale's own character set, which need not be UTF-8.
std::string ToUtf8(const std::string& text) {
    const char* codeset = nl_langinfo(CODESET);
    if (IsAscii(text) || std::strcmp(codeset, "UTF-8") == 0) {
        return text;
    }
    iconv_t cd = iconv_open("UTF-8", codeset);
    // iconv_open reports failure as (iconv_t)-1. NOLINTNEXTLINE(performance-no-int-to-ptr)
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return text;
    }
    // iconv takes a pointer to non-const input, hence the copy.
    std::string in = text;
    // Four output bytes for each input byte leave room for the longest UTF-8 sequence.
    std::string out(in.size() * 4 + 16, '\0');
    char* inPtr = in.data();
    std::size_t inLeft = in.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    const std::size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (result == static_cast<std::size_t>(-1)) {
        // A failed conversion gives back the bytes as they came, still in the locale's character
        // set.
        return text;
    }
    // outLeft is the room not used: five Latin-1 bytes with one accented letter get 36 bytes of
    // room, leave 30, and the text is cut to 6.
    out.resize(out.size() - outLeft);
    return out;
}

} // namespace

std::string DateTimeToStr(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    return DateTimeToStr(local);
}

std::string DateTimeToStr(const std::tm& localTime) {
    std::string text = Format(nl_langinfo(D_FMT), localTime);
    if (localTime.tm_hour != 0 || localTime.tm_min != 0 || localTime.tm_sec != 0) {
        text += ' ';
        text += Format(nl_langinfo(T_FMT), localTime);
    }
    return ToUtf8(text);
}

std::string DateTimeToStored(std::time_t when, NotesEncoding encoding) {
    std::tm local{};
    localtime_r(&when, &local);
    if (auto bytes = ToStoredBytes(DateTimeToStr(local), encoding)) {
        return std::move(*bytes);
    }
    // The same midnight rule as in DateTimeToStr, so both forms leave out the time in the same
    // cases.
    const bool midnight = local.tm_hour == 0 && local.tm_min == 0 && local.tm_sec == 0;
    return Format(midnight ? "%Y-%m-%d" : "%Y-%m-%d %H:%M:%S", local);
}

namespace {

// `format` with each two-digit year ("%y", "%Ey", "%Oy") asked for in full.
std::string WithFullYear(const std::string& format) {
    std::string full;
    for (std::size_t i = 0; i < format.size(); ++i) {
        full += format[i];
        if (format[i] != '%' || i + 1 >= format.size()) {
            continue;
        }
        std::size_t conversion = i + 1;
        if ((format[conversion] == 'E' || format[conversion] == 'O') &&
            conversion + 1 < format.size()) {
            ++conversion;
        }
        full.append(format, i + 1, conversion - i - 1);
        full += format[conversion] == 'y' ? 'Y' : format[conversion];
        i = conversion;
    }
    return full;
}

} // namespace

std::vector<std::string> DateTextShapes() {
    std::set<std::string> shapes;
    const auto add = [&shapes](std::string text) {
        for (char& c : text) {
            if (c >= '0' && c <= '9') {
                c = '0';
            }
        }
        shapes.insert(std::move(text));
    };
    // Copied into strings because a later nl_langinfo call may overwrite the text it returned
    // before.
    const std::string dateFormat = nl_langinfo(D_FMT);
    const std::string timeFormat = nl_langinfo(T_FMT);
    // Local winter and summer times, for the time zone's names that a format may show.
    const std::time_t year2000 = 946684800;
    // 14 and 196 days after 1 January 2000 are 15 January and 15 July, one in each half of the
    // year, whichever hemisphere has summer then.
    for (const std::time_t season :
         {year2000 + std::time_t{14} * 86400, year2000 + std::time_t{196} * 86400}) {
        std::tm local{};
        localtime_r(&season, &local);
        for (const std::string& format : {dateFormat, WithFullYear(dateFormat)}) {
            // strftime takes each field as it is given, so every month meets every weekday.
            for (int month = 0; month < 12; ++month) {
                for (int weekday = 0; weekday < 7; ++weekday) {
                    // Both hours show as 11 on a 12-hour clock, once for each half of the day, so
                    // the hour keeps two digits either way.
                    for (const int hour : {11, 23}) {
                        std::tm when = local;
                        when.tm_mon = month;
                        // Day 28, day of the year 300 and 59 minutes and seconds fill their fields
                        // with digits, so no shape is narrowed by a one-digit number.
                        when.tm_mday = 28;
                        when.tm_wday = weekday;
                        when.tm_yday = 300;
                        when.tm_hour = hour;
                        when.tm_min = 59;
                        when.tm_sec = 59;
                        add(ToUtf8(Format(format.c_str(), when) + ' ' +
                                   Format(timeFormat.c_str(), when)));
                    }
                }
            }
        }
    }
    // The folded form of the numeric fallback in DateTimeToStored, at its full length with the
    // time.
    add("0000-00-00 00:00:00");
    return {shapes.begin(), shapes.end()};
}

} // namespace store
