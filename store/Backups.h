#pragma once
// Copies of a profile's notes file as it was, kept in the profile's data folder
// (store/DataFolder.h), never beside the notes file, whose folder may be synced. A copy is made
// at the first save of each day and before any operation that rewrites the whole file (a
// merge, a restore, making a vanished file anew); a rotation keeps the last 7 daily copies and
// one a week for 4 weeks.
//
// Each copy is the notes file's bytes, unchanged, in the folder `backups/`, named after the
// local date and time it was made: "notes-2024-06-01-140509.ini" (a "-2" and so on before ".ini"
// when that name is taken). A copy whose bytes are those of the newest copy already there is not
// made again.

#include "store/DataFolder.h"

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace store {

inline constexpr int kDailyCopies = 7;
inline constexpr int kWeeklyCopies = 4;

struct BackupCopy {
    std::string name; // the file name in the backups folder
    Stamp made;       // the local date and time of its name
    int sequence = 1; // 2 and on for a second copy made in the same second
    int notes = -1;   // how many notes its list names; -1 when the list cannot be read
};

// Which copies the rotation keeps, for copies given newest first: every copy made on the day
// of `today`; the newest copy of each of the kDailyCopies most recent days that hold one; the
// newest copy of each of the kWeeklyCopies most recent weeks (Monday to Sunday) that hold one.
// Days and weeks are counted by those that hold copies, so that a profile left unused for a
// while keeps its last copies. One flag per copy, in the order given.
std::vector<bool> KeptByRotation(const std::vector<Stamp>& newestFirst, const Stamp& today);

class Backups {
public:
    // The copies of the profile whose data folder is `profileFolder` (ProfileDataFolder): its
    // subfolder "backups", made with mode 0700 at the first copy. One object for one run of the
    // program: it remembers whether the day's copy is made and whether a failure was told.
    explicit Backups(const std::filesystem::path& profileFolder);
    const std::filesystem::path& Folder() const { return folder_; }

    // What a copy before a save or a rewrite came to. It never raises: a backup that fails must
    // not block the save. `tell` holds the failure's text the first time only, so that the
    // session tells it once (in the status bar) however often it fails again.
    struct Outcome {
        bool made = false;   // a copy was written
        bool failed = false; // a copy was due and could not be written
        std::string tell;
    };
    // Call before each save of `notesFile`: makes the day's copy of the file as it is, when no
    // copy was made on the day of `now` yet. A missing notes file has nothing to copy.
    Outcome BeforeSave(const std::filesystem::path& notesFile, std::time_t now) noexcept;
    // Call before an operation that rewrites the whole of `notesFile`: a copy of it as it is.
    Outcome BeforeRewrite(const std::filesystem::path& notesFile, std::time_t now) noexcept;

    // The copies, newest first. Files that are not copies (other names, links, folders) are
    // passed over. A backups folder that does not exist holds none; one that cannot be read
    // raises StoreError.
    std::vector<BackupCopy> List() const;

    // Puts `copy` back as the notes file: the copy is read and its note list checked, the notes
    // file as it is now is backed up, then the copy's bytes replace the notes file in one atomic
    // write (the file keeps its mode; a link is written through). Returns the number of notes
    // of the copy. Raises StoreError, changing nothing, when the copy is gone, holds no readable
    // note list or no note, when the current file cannot be backed up first (a restore must
    // never be the end of the notes it replaces), or when the write fails.
    int Restore(const BackupCopy& copy, const std::filesystem::path& notesFile, std::time_t now);

    // Removes the temporary files of copies whose writing was cut short by the death of the
    // process. Only call it while holding the single-instance lock. Returns how many went.
    int RemoveLeftovers() noexcept;

private:
    // Makes a copy of `notesFile` as it is and rotates, sparing the copy named `spare`; false when
    // there was nothing to copy or the newest copy holds the same bytes. Raises StoreError when
    // the copy cannot be written.
    bool Copy(const std::filesystem::path& notesFile, std::time_t now, std::string_view spare = {});
    Outcome Failure(const std::string& why);

    std::filesystem::path folder_;
    std::optional<Stamp> dayCopied_; // a day (time left at zero) known to hold its copy
    bool told_ = false;
};

} // namespace store
