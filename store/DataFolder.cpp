/*
 * Turns profile names into folder names, lists folders, clears temporary files left behind, and
 * converts times to and from the stamps used in file names. ProfileFolderName builds its result
 * one character or escape at a time and shortens it with a hash only when it grows too long.
 * StampText and ParseStampText share one fixed layout, so a change to either must be made in both.
 */
#include "store/DataFolder.h"

#include "store/FileIo.h"
#include "store/FileIoParts.h"
#include "store/Fnv1a.h"
#include "store/StoreError.h"
#include "store/SysCalls.h"
#include "store/Utf8.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <unistd.h>
#include <vector>

namespace store {

using namespace fileio;

namespace {

constexpr std::size_t kLongestName = 200;
// 180 kept bytes, the "~" and 16 hex digits come to at most 197, within the limit of 200.
constexpr std::size_t kKeptOfLongName = 180;

bool KeptAsIs(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
           c == '-' || c == '_' || c == '.';
}

void AppendEscape(std::string& out, unsigned char byte) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

int Digits(std::string_view text, std::size_t from, std::size_t count) {
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return -1;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

} // namespace

std::string ProfileFolderName(std::string_view profileName) {
    if (profileName.empty()) {
        // No other name gives a lone "%", since an escape always puts two digits after it.
        return "%";
    }
    std::string name;
    // Where each character or escape ends, so that a cut never splits one.
    std::vector<std::size_t> ends;
    for (std::size_t pos = 0; pos < profileName.size();) {
        const char c = profileName[pos];
        if (KeptAsIs(c) && !(pos == 0 && c == '.')) {
            name += c;
            ++pos;
        } else {
            std::size_t after = pos;
            const std::optional<char32_t> cp = DecodeUtf8(profileName, after);
            // What fails this test is escaped byte by byte: a slash becomes %2F, U+0085 becomes
            // %C2%85. Malformed bytes go the same way, one at a time, so decoding starts afresh at
            // the next byte.
            if (cp && *cp >= 0xA0) {
                name.append(profileName.substr(pos, after - pos));
                pos = after;
            } else {
                AppendEscape(name, static_cast<unsigned char>(c));
                ++pos;
            }
        }
        ends.push_back(name.size());
    }
    if (name.size() <= kLongestName) {
        return name;
    }
    std::size_t cut = 0;
    // Stops at the last whole character or escape within the limit: with ends at 179 and 182 the
    // cut is 179, and the %2F between them goes entirely.
    for (const std::size_t end : ends) {
        if (end > kKeptOfLongName) {
            break;
        }
        cut = end;
    }
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx",
                  static_cast<unsigned long long>(Fnv1a(profileName)));
    // A "~" in the profile name is escaped as %7E, so a bare one appears only in shortened results
    // and keeps them apart from the short ones.
    return name.substr(0, cut) + "~" + hash;
}

std::filesystem::path ProfileDataFolder(const std::filesystem::path& quilletDataFolder,
                                        std::string_view profileName) {
    return quilletDataFolder / ProfileFolderName(profileName);
}

std::optional<std::vector<std::string>> NamesInFolder(const std::filesystem::path& folder) {
    DIR* dir = Sys().opendir(folder.c_str());
    if (dir == nullptr) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        throw StoreError("Cannot read the folder " + Quoted(folder) + ": " + ErrnoText(errno));
    }
    std::vector<std::string> names;
    while (const dirent* entry = Sys().readdir(dir)) {
        names.emplace_back(entry->d_name);
    }
    Sys().closedir(dir);
    return names;
}

int RemoveLeftoversIn(const std::filesystem::path& folder,
                      const std::function<bool(std::string_view)>& isOwnName) noexcept {
    int removed = 0;
    try {
        const std::optional<std::vector<std::string>> names = NamesInFolder(folder);
        for (const std::string& name : names.value_or(std::vector<std::string>{})) {
            const std::string_view own = FileNameOfTemporary(name);
            if (own.empty() || !isOwnName(own)) {
                continue;
            }
            const std::filesystem::path path = folder / name;
            struct stat st {};
            // lstat keeps a link from being judged by its target, and the unlink runs last, after
            // the type and owner have passed.
            if (Sys().lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                st.st_uid == ::geteuid() && Sys().unlink(path.c_str()) == 0) {
                ++removed;
            }
        }
        if (removed > 0) {
            SyncFolder(folder);
        }
    } catch (...) {
        // What stays is tried again at the next start; a leftover never stands in for a file.
    }
    return removed;
}

Stamp LocalStamp(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    return Stamp{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                 local.tm_hour,        local.tm_min,     local.tm_sec};
}

std::string StampText(const Stamp& s) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d-%02d%02d%02d", s.year, s.month, s.day, s.hour,
                  s.minute, s.second);
    return text;
}

bool ParseStampText(std::string_view text, Stamp& stamp) {
    // YYYY-MM-DD-HHMMSS
    if (text.size() < 17 || text[4] != '-' || text[7] != '-' || text[10] != '-') {
        return false;
    }
    // Digits gives -1 for a non-digit, which the range checks below refuse. Text after the 17
    // characters is not looked at; ParseCopyName reads its sequence from there.
    const Stamp s{Digits(text, 0, 4),  Digits(text, 5, 2),  Digits(text, 8, 2),
                  Digits(text, 11, 2), Digits(text, 13, 2), Digits(text, 15, 2)};
    // 60 is a leap second.
    if (s.year < 1 || s.month < 1 || s.month > 12 || s.day < 1 || s.day > 31 || s.hour < 0 ||
        s.hour > 23 || s.minute < 0 || s.minute > 59 || s.second < 0 || s.second > 60) {
        return false;
    }
    stamp = s;
    return true;
}

std::tm LocalTimeOf(const Stamp& s) {
    std::tm local{};
    local.tm_year = s.year - 1900;
    local.tm_mon = s.month - 1;
    local.tm_mday = s.day;
    local.tm_hour = s.hour;
    local.tm_min = s.minute;
    local.tm_sec = s.second;
    // -1 leaves it to mktime to work out whether daylight saving time applies, which a stamp does
    // not record.
    local.tm_isdst = -1;
    std::tm normal = local;
    // mktime fills in the weekday and the like that a locale's date format may show; a time
    // it cannot place keeps the fields as the name gives them.
    if (mktime(&normal) == static_cast<std::time_t>(-1)) {
        return local;
    }
    return normal;
}

} // namespace store
