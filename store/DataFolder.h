#pragma once
// Quillet's own data folder ($XDG_DATA_HOME/Quillet): one folder per profile, holding the
// profile's removed notes (trash/) and the copies of its notes file (backups/). Kept apart from
// the notes file, whose folder may be synced with other machines.

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace store {

// The folder name of a profile: the same name always gives the same folder, and two names never
// share one, so that a profile removed and created again with the same name finds its removed
// notes and backups where it left them. The mapping:
// - ASCII letters, digits, blank, "-", "_" and "." stay as they are, as do characters from U+00A0
//   on (well-formed UTF-8); every other byte becomes "%" and two upper-case hex digits ("/" is
//   "%2F", "%" itself "%25", "~" "%7E");
// - a leading "." becomes "%2E", so that no name is hidden, "." or "..";
// - the empty name becomes "%";
// - a result longer than 200 bytes keeps its first 180 bytes (never cutting an escape or a
//   character), then "~" and the 16 hex digits of the 64-bit FNV-1a hash of the whole name.
// No result holds "/" or NUL, or is longer than one path component may be.
std::string ProfileFolderName(std::string_view profileName);

// `quilletDataFolder` / ProfileFolderName(profileName).
std::filesystem::path ProfileDataFolder(const std::filesystem::path& quilletDataFolder,
                                        std::string_view profileName);

// The names in `folder`, "." and ".." among them; nullopt when it does not exist. A folder that
// cannot be read raises StoreError naming it.
std::optional<std::vector<std::string>> NamesInFolder(const std::filesystem::path& folder);

// Removes from `folder` the temporary files that an atomic write of a file named as
// `isOwnName` accepts left when its process died: regular files of this user only, no link
// followed. Only call it while holding the single-instance lock. Best effort; returns how many
// went.
int RemoveLeftoversIn(const std::filesystem::path& folder,
                      const std::function<bool(std::string_view)>& isOwnName) noexcept;

// A local date and time to the second, as file names of the data folder carry them.
struct Stamp {
    int year = 0, month = 0, day = 0; // month and day from 1
    int hour = 0, minute = 0, second = 0;
    auto operator<=>(const Stamp&) const = default;
};
Stamp LocalStamp(std::time_t when);
// "2024-06-01-140509": sorts as the stamps do.
std::string StampText(const Stamp& stamp);
// The stamp at the start of `text` in the form above; false when it is not one (any field out of
// its range included).
bool ParseStampText(std::string_view text, Stamp& stamp);
// The local time of a stamp, for showing it (DateTimeToStr).
std::tm LocalTimeOf(const Stamp& stamp);

} // namespace store
