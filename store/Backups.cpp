/*
 * Keeps dated copies of a notes file in a backups folder, thins them out by day and week, and puts
 * one back on request. The calls made before a save, a rewrite or a restore go through Copy, which
 * compares the notes file with the newest copy, writes a new one and then rotates. Listing parses
 * date and sequence out of the file names, so writing and parsing a name must stay in step. The
 * object remembers the day already covered and whether a failure was told.
 */
#include "store/Backups.h"

#include "store/FileIo.h"
#include "store/FileIoParts.h"
#include "store/IniFile.h"
#include "store/NoteList.h"
#include "store/StoreError.h"
#include "store/SysCalls.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <set>
#include <system_error>

namespace store {

using namespace fileio;

namespace {

constexpr std::string_view kPrefix = "notes-";
constexpr std::string_view kExtension = ".ini";
constexpr std::size_t kStampLength = 17; // YYYY-MM-DD-HHMMSS
// Far beyond a full notes file (about 300 KB): a file this large is not one to copy daily.
constexpr std::intmax_t kLargestCopy = std::intmax_t{64} * 1024 * 1024;

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t DaysOf(const Stamp& s) {
    // Counts years from March, so that a leap day ends the year and needs no case of its own.
    // 1970-01-01 becomes month 10 of year 1969: era 4, year 369 of it, day 306, and 4 * 146097 +
    // 135080 - 719468 gives 0.
    const std::int64_t y = s.month <= 2 ? s.year - 1 : s.year;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yearOfEra = y - era * 400;
    const std::int64_t m = s.month;
    const std::int64_t dayOfYear = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + s.day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// Weeks from Monday to Sunday, numbered from the one that holds 1970-01-01 (a Thursday).
std::int64_t WeekOf(const Stamp& s) {
    // The 3 moves the start of the week from Thursday to Monday: Monday 1969-12-29 is day -3 and
    // gives week 0, the Sunday before it gives -1. Negative sums need the - 6, since division
    // rounds toward zero and would put that Sunday in week 0 too.
    const std::int64_t days = DaysOf(s) + 3;
    return days >= 0 ? days / 7 : (days - 6) / 7;
}

struct ParsedName {
    Stamp made;
    int sequence = 1;
};

// "notes-" stamp [ "-" n ] ".ini"
std::optional<ParsedName> ParseCopyName(std::string_view name) {
    if (name.size() < kPrefix.size() + kStampLength + kExtension.size() ||
        name.substr(0, kPrefix.size()) != kPrefix ||
        name.substr(name.size() - kExtension.size()) != kExtension) {
        return std::nullopt;
    }
    const std::string_view middle =
        name.substr(kPrefix.size(), name.size() - kPrefix.size() - kExtension.size());
    ParsedName parsed;
    if (!ParseStampText(middle, parsed.made)) {
        return std::nullopt;
    }
    const std::string_view rest = middle.substr(kStampLength);
    if (rest.empty()) {
        return parsed;
    }
    // Takes one to four digits without a leading zero, so n stays within 9999; with 1 refused
    // below, each copy has a single spelling. For notes-2024-06-01-140509-12.ini the rest is "-12"
    // and n becomes 12.
    if (rest.size() < 2 || rest.size() > 5 || rest[0] != '-' || rest[1] == '0') {
        return std::nullopt;
    }
    int n = 0;
    for (const char c : rest.substr(1)) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        n = n * 10 + (c - '0');
    }
    parsed.sequence = n;
    return n >= 2 ? std::optional<ParsedName>(parsed) : std::nullopt;
}

bool IsCopyName(std::string_view name) {
    return ParseCopyName(name).has_value();
}

std::string CopyName(const Stamp& made, int sequence) {
    std::string name = std::string(kPrefix) + StampText(made);
    if (sequence > 1) {
        name += "-" + std::to_string(sequence);
    }
    return name + std::string(kExtension);
}

bool IsRegularFile(const std::filesystem::path& path, std::intmax_t* size = nullptr) {
    struct stat st {};
    if (Sys().lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    if (size != nullptr) {
        *size = st.st_size;
    }
    return true;
}

Stamp DayOf(const Stamp& s) {
    return Stamp{s.year, s.month, s.day, 0, 0, 0};
}

// How many notes the list of the notes file at `path` names; nullopt when it cannot be read.
std::optional<int> NotesListed(const std::filesystem::path& path) {
    try {
        NoteList list;
        const LoadReport report = LoadNoteIds(IniFile(path), list);
        return list.Count() + report.leftOut;
    } catch (const StoreError&) {
        return std::nullopt;
    }
}

// The folder the notes file lies in, links followed, as one path names it whatever the way.
std::filesystem::path RealFolder(const std::filesystem::path& folder) {
    std::error_code ignored;
    const std::filesystem::path real = std::filesystem::weakly_canonical(folder, ignored);
    // An error leaves the canonical path empty; the absolute path, tidied by text alone, then
    // serves for the comparison in Copy.
    return real.empty() ? std::filesystem::absolute(folder, ignored).lexically_normal() : real;
}

} // namespace

std::vector<bool> KeptByRotation(const std::vector<Stamp>& newestFirst, const Stamp& today) {
    std::vector<bool> kept(newestFirst.size(), false);
    std::set<std::int64_t> days;
    std::set<std::int64_t> weeks;
    const std::int64_t todayDays = DaysOf(today);
    // The tests are independent, so one copy can hold a daily and a weekly place at once. With one
    // copy a day for 40 days, the newest seven stay as dailies, and the newest copies of two or
    // three older weeks fill up the four weekly places.
    for (std::size_t i = 0; i < newestFirst.size(); ++i) {
        const std::int64_t day = DaysOf(newestFirst[i]);
        const std::int64_t week = WeekOf(newestFirst[i]);
        // Newest first: the first copy met of a day or a week is its newest.
        if (days.insert(day).second && days.size() <= static_cast<std::size_t>(kDailyCopies)) {
            kept[i] = true;
        }
        if (weeks.insert(week).second && weeks.size() <= static_cast<std::size_t>(kWeeklyCopies)) {
            kept[i] = true;
        }
        if (day == todayDays) {
            kept[i] = true;
        }
    }
    return kept;
}

Backups::Backups(const std::filesystem::path& profileFolder) : folder_(profileFolder / "backups") {}

std::vector<BackupCopy> Backups::List() const {
    std::vector<BackupCopy> copies;
    for (const std::string& name : NamesInFolder(folder_).value_or(std::vector<std::string>{})) {
        const std::optional<ParsedName> parsed = ParseCopyName(name);
        std::intmax_t size = 0;
        if (!parsed || !IsRegularFile(folder_ / name, &size)) {
            continue;
        }
        BackupCopy copy{name, parsed->made, parsed->sequence, -1};
        // A copy over the limit is listed but not opened, and keeps the count -1.
        if (size <= kLargestCopy) {
            copy.notes = NotesListed(folder_ / name).value_or(-1);
        }
        copies.push_back(std::move(copy));
    }
    // Within one second the higher sequence comes first: -3, then -2, then the plain name. Copy
    // takes the front as the newest, and KeptByRotation relies on this order.
    std::sort(copies.begin(), copies.end(), [](const BackupCopy& a, const BackupCopy& b) {
        return a.made != b.made ? a.made > b.made : a.sequence > b.sequence;
    });
    return copies;
}

bool Backups::Copy(const std::filesystem::path& notesFile, std::time_t now,
                   std::string_view spare) {
    const std::filesystem::path notes = ResolveLinks(notesFile);
    if (RealFolder(folder_) == RealFolder(FolderOf(notes))) {
        throw StoreError("Cannot back up the notes file " + Quoted(notesFile) +
                         ": the backups folder is the notes file's own folder");
    }
    std::intmax_t size = 0;
    // Measured before reading, so that an oversized file is turned down without loading it. A
    // missing file falls through to the read and ends in false, with the day left unmarked.
    if (IsRegularFile(notes, &size) && size > kLargestCopy) {
        throw StoreError("Cannot back up the notes file " + Quoted(notesFile) +
                         ": it is too large (" +
                         std::to_string(size / (std::intmax_t{1024} * 1024)) + " MB)");
    }
    const std::optional<std::string> bytes = ReadWholeFile(notes);
    if (!bytes) {
        return false;
    }
    const Stamp made = LocalStamp(now);
    CreateFolders(folder_);
    const std::vector<BackupCopy> before = List();
    if (!before.empty()) {
        // A copy that cannot be read is no reason not to make a new one.
        std::optional<std::string> newest;
        try {
            newest = ReadWholeFile(folder_ / before.front().name);
        } catch (const StoreError&) {
        }
        // An unreadable or vanished newest copy leaves nullopt, which never equals bytes that were
        // read, so a new copy is made. Equal bytes count as the day's copy.
        if (newest == bytes) {
            dayCopied_ = DayOf(made);
            return false;
        }
    }
    // One past the highest number of that second, not the first free one, so the new copy sorts
    // ahead: with the plain name and -3 present it becomes -4.
    int sequence = 1;
    for (const BackupCopy& copy : before) {
        if (copy.made == made) {
            sequence = std::max(sequence, copy.sequence + 1);
        }
    }
    WriteFileAtomically(folder_ / CopyName(made, sequence), *bytes,
                        WriteOptions{0600, false, false});
    // Set after the write, so a failed write leaves the day open and the next save tries again.
    dayCopied_ = DayOf(made);

    // Listed again so that the new copy takes part in the rotation; its own day is passed as
    // today, which keeps it. The stamps and flags share the index of copies.
    std::vector<BackupCopy> copies = List();
    std::vector<Stamp> stamps;
    stamps.reserve(copies.size());
    for (const BackupCopy& copy : copies) {
        stamps.push_back(copy.made);
    }
    const std::vector<bool> kept = KeptByRotation(stamps, made);
    for (std::size_t i = 0; i < copies.size(); ++i) {
        if (!kept[i] && copies[i].name != spare) {
            try {
                RemoveFileDurably(folder_ / copies[i].name);
            } catch (const StoreError&) {
                // Tried again after the next copy; the new copy stands either way.
            }
        }
    }
    return true;
}

Backups::Outcome Backups::Failure(const std::string& why) {
    Outcome outcome;
    outcome.failed = true;
    // Both callers share told_, so a failed daily copy also silences the text of a later failure
    // before a rewrite; failed is still set.
    if (!told_) {
        outcome.tell = why;
        told_ = true;
    }
    return outcome;
}

Backups::Outcome Backups::BeforeSave(const std::filesystem::path& notesFile,
                                     std::time_t now) noexcept {
    try {
        const Stamp today = DayOf(LocalStamp(now));
        // The remembered day costs no disk access; the scan below finds a copy made by an earlier
        // run.
        if (dayCopied_ == today) {
            return {};
        }
        for (const BackupCopy& copy : List()) {
            if (DayOf(copy.made) == today) {
                dayCopied_ = today;
                return {};
            }
        }
        Outcome outcome;
        outcome.made = Copy(notesFile, now);
        return outcome;
    } catch (const std::exception& e) {
        return Failure(e.what());
    } catch (...) {
        return Failure("Cannot back up the notes file " + Quoted(notesFile));
    }
}

Backups::Outcome Backups::BeforeRewrite(const std::filesystem::path& notesFile,
                                        std::time_t now) noexcept {
    try {
        Outcome outcome;
        outcome.made = Copy(notesFile, now);
        return outcome;
    } catch (const std::exception& e) {
        return Failure(e.what());
    } catch (...) {
        return Failure("Cannot back up the notes file " + Quoted(notesFile));
    }
}

int Backups::Restore(const BackupCopy& copy, const std::filesystem::path& notesFile,
                     std::time_t now) {
    const std::filesystem::path path = folder_ / copy.name;
    // The name is joined to the folder, so it must have a copy's form; a link under that name is
    // refused too.
    if (!IsCopyName(copy.name) || !IsRegularFile(path)) {
        throw StoreError("The backup " + Quoted(path) + " is no longer there");
    }
    const std::optional<std::string> bytes = ReadWholeFile(path);
    if (!bytes) {
        throw StoreError("The backup " + Quoted(path) + " is no longer there");
    }
    const std::optional<int> notes = NotesListed(path);
    if (!notes) {
        throw StoreError("The backup " + Quoted(path) + " holds a note list that cannot be read");
    }
    if (*notes == 0) {
        throw StoreError("The backup " + Quoted(path) + " holds no notes");
    }
    // Raises when the notes as they are now cannot be kept. The copy being restored stays listed,
    // whatever the rotation says, until the next copy.
    Copy(notesFile, now, copy.name);
    // Copy returning false is no obstacle: there was no notes file, or the newest copy already
    // holds its bytes. The bytes written here were read before the rotation ran.
    WriteFileAtomically(notesFile, *bytes, WriteOptions{0600, true, false});
    return *notes;
}

int Backups::RemoveLeftovers() noexcept {
    // The name test limits the removal to temporaries whose final name would be a copy's.
    return RemoveLeftoversIn(folder_, IsCopyName);
}

} // namespace store
