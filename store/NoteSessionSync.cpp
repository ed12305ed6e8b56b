// The note session and the changes made to its notes file outside Quillet: the look at the
// file before every operation, the merge with the version held, the conflict copies of sync
// programs, and the notes beyond the capacity.

#include "store/NoteSession.h"

#include "store/DataFolder.h"
#include "store/IniFile.h"
#include "store/IniText.h"
#include "store/SysCalls.h"
#include "store/Utf8.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <utility>

namespace store {
namespace {

// A file being written by another program is read again after this long; one that still looks
// half written with the same bytes is taken as it is, keeping what it seems to have lost.
constexpr auto kSettle = std::chrono::seconds(1);
constexpr auto kWaitStep = std::chrono::milliseconds(100);
// Reads of a file that changes again during the merge, before the merge gives up for now.
constexpr int kReadTries = 5;

std::size_t HashOf(std::string_view bytes) {
    return std::hash<std::string_view>{}(bytes);
}

// A conflict copy is a version of the notes file: one far larger than a full notes file and than
// the file beside it is something else, and is not read at every look at the folder.
constexpr std::uintmax_t kCopyReadLimit = 16U << 20U;

std::optional<std::uintmax_t> SizeOfRegularFile(const std::filesystem::path& path) {
    struct stat st {};
    if (Sys().lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    return static_cast<std::uintmax_t>(st.st_size);
}

bool IsRegularFile(const std::filesystem::path& path) {
    struct stat st {};
    return Sys().lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Anything at all under that name, a dangling link included.
bool Taken(const std::filesystem::path& path) {
    struct stat st {};
    return Sys().lstat(path.c_str(), &st) == 0;
}

// Whether `bytes` are something other than a notes file: text or binary bytes with neither the
// list's section nor a note's, nor the beginning of one (a notes file cut short, or emptied, is
// filled again with the notes held). Another program's file put in the notes file's place
// (renamed over it, or a link to it) is never written into.
bool NoNotesFile(std::string_view bytes, const NoteVersion& read) {
    if (!read.list.empty() || !read.unlisted.empty()) {
        return false;
    }
    std::string_view text = bytes;
    if (text.starts_with(kUtf8ByteOrderMark)) {
        text.remove_prefix(kUtf8ByteOrderMark.size());
    }
    const std::size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos) {
        return false;
    }
    text.remove_prefix(begin);
    const auto lower = [](std::string_view from) {
        std::string to(from);
        for (char& c : to) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return to;
    };
    const std::string head = "[" + lower(kNotesSection) + "]";
    if (head.starts_with(lower(text.substr(0, head.size())))) {
        return false;
    }
    const std::vector<std::string> sections = SectionNamesInText(bytes);
    return std::none_of(sections.begin(), sections.end(), [&](const std::string& name) {
        return lower(name) == lower(kNotesSection);
    });
}

// Adds the notes of `more` that `into` lacks (none removed): the file of notes beyond the
// capacity grows so, never losing what it held.
NoteVersion Joined(const NoteVersion& into, const NoteVersion& more) {
    return MergeNotes(nullptr, into, more).merged;
}

// `version`, read from a file in `from`, as a file in `to` holds it: each field through the
// session's own decoding and the file's encoding. nullopt when `to` cannot hold a character of
// it.
std::optional<NoteVersion>
InEncoding(NoteVersion version, NotesEncoding from, NotesEncoding to,
           const std::function<HeldField(std::string_view, bool)>& decode) {
    if (from == to) {
        return version;
    }
    for (auto& [id, note] : version.notes) {
        for (std::string* field : {&note.subject, &note.date, &note.body}) {
            const bool isBody = field == &note.body;
            const std::string text = decode(*field, isBody).text;
            std::optional<std::string> bytes =
                isBody ? BodyToStoredBytes(text, to) : ToStoredBytes(text, to);
            if (!bytes) {
                return std::nullopt;
            }
            *field = std::move(*bytes);
        }
    }
    return version;
}

} // namespace

OutsideNews NoteSession::TakeOutsideNews() {
    const std::lock_guard lock(mutex_);
    return std::exchange(news_, OutsideNews{});
}

void NoteSession::CheckOutside(Clock::time_point now, bool copies) {
    const std::lock_guard lock(mutex_);
    try {
        SyncLocked(now, copies, false);
        mergeFailureTold_ = false;
    } catch (const std::exception& e) {
        if (!mergeFailureTold_) {
            mergeFailureTold_ = true;
            news_.failure = "The changes made to the notes file \"" + path_.string() +
                            "\" outside Quillet could not be merged into it: " + e.what();
        }
    }
}

void NoteSession::SyncQuietly(Clock::time_point now) {
    try {
        SyncLocked(now, false, false);
        mergeFailureTold_ = false;
    } catch (const std::exception& e) {
        if (!mergeFailureTold_) {
            mergeFailureTold_ = true;
            news_.failure = "The changes made to the notes file \"" + path_.string() +
                            "\" outside Quillet could not be merged into it: " + e.what();
        }
    }
}

NoteVersion NoteSession::HeldVersion() const {
    NoteVersion version;
    version.list.reserve(static_cast<std::size_t>(list_.Count()));
    for (int slot = 0; slot <= list_.FLastIndex; ++slot) {
        const std::int32_t id = list_.FNoteIds[static_cast<std::size_t>(slot)];
        const HeldNote& held = notes_[static_cast<std::size_t>(slot)];
        version.list.push_back(id);
        version.notes[id] = MergeNote{held.subject.bytes, held.date.bytes, held.body.bytes};
    }
    return version;
}

void NoteSession::HoldInHistory() {
    std::vector<std::int32_t> list(list_.FNoteIds.begin(), list_.FNoteIds.begin() + list_.Count());
    std::vector<NoteState> states;
    states.reserve(notes_.size());
    for (const HeldNote& note : notes_) {
        states.push_back(StateOf(note.subject.bytes, note.date.bytes, note.body.bytes));
    }
    history_.Hold(list, states);
}

NoteSession::Synced NoteSession::SyncLocked(Clock::time_point now, bool copies, bool wait) {
    if (path_.empty()) {
        return Synced::Same;
    }
    const Clock::time_point waitUntil = Clock::now() + kSettle + 2 * kWaitStep;
    for (int tries = 0;; ++tries) {
        // The one stat when nothing changed.
        const std::optional<FileStamp> stamp = StampOf(path_);
        if (!stamp) {
            // Gone while its notes were held: a sync program may be putting it back (a save
            // makes it anew, never over one that came back).
            if (list_.Count() > 0 && stamp_) {
                news_.retry = true;
            }
            return Synced::Same;
        }
        if (*stamp == stamp_ && !copies) {
            return Synced::Same;
        }
        // The names of the conflict copies beside the real file (a sync program works in its
        // folder): a look at the folder alone while the file is as held.
        const std::filesystem::path real = ResolveLinks(path_);
        const std::filesystem::path folder = real.parent_path();
        const std::string fileName = real.filename().string();
        const auto copyNames = [&] {
            std::vector<std::string> names;
            if (!dataFolder_.empty()) {
                for (std::string& name :
                     NamesInFolder(folder).value_or(std::vector<std::string>{})) {
                    if (ConflictCopyOf(name, fileName)) {
                        names.push_back(std::move(name));
                    }
                }
                std::sort(names.begin(), names.end());
            }
            return names;
        };
        std::vector<std::string> names;
        if (copies) {
            names = copyNames();
            if (*stamp == stamp_ && names.empty()) {
                copiesScanned_ = copiesScanned_ || !dataFolder_.empty();
                return Synced::Same;
            }
        }
        FileStamp readStamp;
        std::optional<std::string> bytes;
        try {
            bytes = ReadWholeFile(path_, &readStamp);
        } catch (const StoreError&) {
            // No longer a file that can be read (a folder in its place, rights taken away):
            // what needs it fails and tells, a save among them.
            return Synced::Same;
        }
        if (!bytes) {
            news_.retry = true;
            return Synced::Same;
        }
        const std::size_t hash = HashOf(*bytes);
        const bool fileChanged = hash != hash_;
        if (!fileChanged && names.empty()) {
            // The same bytes under a new stamp: renamed over with the same text, or touched.
            stamp_ = readStamp;
            copiesScanned_ = copiesScanned_ || (copies && !dataFolder_.empty());
            return Synced::Same;
        }

        // The file keeps its own encoding (another machine may have converted it): everything
        // merged into it is in that one.
        const NotesEncoding fileEncoding = EncodingOfBytes(*bytes).value_or(encoding_);
        const auto decodeIn = [](NotesEncoding encoding) {
            return [encoding](std::string_view field, bool isBody) {
                return FieldOf(field, isBody, encoding);
            };
        };
        VersionFlaws flaws;
        const NoteVersion fileRead = ReadNoteVersion(*bytes, &flaws);
        NoteVersion theirs = fileRead;
        if (fileChanged) {
            const auto heldSection = [&](std::int32_t id) {
                const int slot = list_.SlotOf(id);
                if (slot < 0) {
                    return false;
                }
                const HeldNote& held = notes_[static_cast<std::size_t>(slot)];
                return !held.subject.bytes.empty() || !held.date.bytes.empty() ||
                       !held.body.bytes.empty();
            };
            const bool listLost =
                flaws.badList || flaws.cutList || (flaws.noList && list_.Count() > 0);
            bool cut = listLost || StampOf(path_) != readStamp;
            for (const std::int32_t id : theirs.withoutSection) {
                cut = cut || heldSection(id);
            }
            if (cut) {
                const bool settled =
                    unsettled_ && unsettled_->first == hash && now - unsettled_->second >= kSettle;
                if (!settled) {
                    if (!unsettled_ || unsettled_->first != hash) {
                        unsettled_ = std::make_pair(hash, now);
                    }
                    if (wait && Clock::now() < waitUntil) {
                        std::this_thread::sleep_for(kWaitStep);
                        now += kWaitStep;
                        continue;
                    }
                    news_.retry = true;
                    return Synced::Retry;
                }
                if (NoNotesFile(*bytes, fileRead)) {
                    throw StoreError(
                        "it holds no notes any more but something else, which another program "
                        "may have put in its place. Quillet leaves it as it is and keeps the "
                        "notes it holds: move that file away, and the next save makes the notes "
                        "file anew with them");
                }
                // It stays so: taken as it is, but never as notes removed. The notes it lacks
                // are kept as held (a list that cannot be read, or was cut short, ends before
                // them); a section that went is the note as held.
                const NoteVersion held = HeldVersion();
                for (const std::int32_t id : held.list) {
                    if (!theirs.Lists(id)) {
                        theirs.list.push_back(id);
                        theirs.notes[id] = held.Note(id);
                    } else if (theirs.withoutSection.count(id) > 0 && heldSection(id)) {
                        theirs.notes[id] = held.Note(id);
                        theirs.withoutSection.erase(id);
                    }
                }
            }
        }
        unsettled_.reset();

        // The conflict copies beside the file, read first: one tells that the file and the
        // version held grew apart (the sync program found both changed), not one from the other.
        struct FoundCopy {
            std::filesystem::path path;
            std::string bytes;
            NoteVersion version;
            bool surplus = false;
            OutsideNews::Copy told;
        };
        std::vector<FoundCopy> found;
        const std::filesystem::path surplusPath = folder / SurplusFileName(fileName);
        // A file that changed is looked at with its copies, which tell how it changed.
        if (fileChanged && !copies) {
            names = copyNames();
        }
        const bool scan = !dataFolder_.empty() && (copies || fileChanged);
        for (const std::string& name : names) {
            const std::optional<ConflictCopyName> kind = ConflictCopyOf(name, fileName);
            const std::filesystem::path path = folder / name;
            const auto leave = [&](const std::string& why, std::size_t key) {
                std::string told = name;
                told += '\n';
                told += std::to_string(key);
                if (copiesTold_.insert(std::move(told)).second) {
                    std::string left = name;
                    left += ": ";
                    left += why;
                    news_.copiesLeft.push_back(std::move(left));
                }
            };
            const std::optional<std::uintmax_t> size = SizeOfRegularFile(path);
            if (!size) {
                leave("it is not a file", 0);
                continue;
            }
            if (*size > std::max<std::uintmax_t>(kCopyReadLimit, 2 * bytes->size())) {
                leave("it is too large to be a copy of the notes file (" +
                          std::to_string(*size >> 20U) + " MB)",
                      2);
                continue;
            }
            std::optional<std::string> copyBytes;
            try {
                copyBytes = ReadWholeFile(path);
            } catch (const std::exception& e) {
                leave(e.what(), 1);
                continue;
            }
            if (!copyBytes) {
                continue; // gone meanwhile
            }
            if (copiesKept_.count(name + "\n" + std::to_string(HashOf(*copyBytes))) > 0) {
                continue;
            }
            VersionFlaws copyFlaws;
            FoundCopy copy{path, std::move(*copyBytes), {}, false, {}};
            copy.version = ReadNoteVersion(copy.bytes, &copyFlaws);
            copy.surplus = kind->kind == ConflictCopyName::Kind::Surplus;
            copy.told.name = name;
            if (!copy.surplus && (copyFlaws.badList || copyFlaws.noList)) {
                leave("it holds no list of notes that Quillet can read", HashOf(copy.bytes));
                continue;
            }
            // A copy from a machine whose file had another encoding.
            const NotesEncoding copyEncoding = EncodingOfBytes(copy.bytes).value_or(fileEncoding);
            std::optional<NoteVersion> inFile = InEncoding(std::move(copy.version), copyEncoding,
                                                           fileEncoding, decodeIn(copyEncoding));
            if (!inFile) {
                leave("it holds characters that the notes file cannot store", HashOf(copy.bytes));
                continue;
            }
            copy.version = std::move(*inFile);
            found.push_back(std::move(copy));
        }
        const bool apart = std::any_of(found.begin(), found.end(),
                                       [](const FoundCopy& copy) { return !copy.surplus; });

        // Ours: the version held with the pending edit of the note shown, which keeps its ID
        // when both sides changed it.
        NoteVersion ours = InEncoding(HeldVersion(), encoding_, fileEncoding, decodeIn(encoding_))
                               .value_or(HeldVersion());
        const std::optional<MergeNote> edit = PendingNote(fileEncoding);
        if (edit) {
            ours.notes[current_] = *edit;
        }
        const std::int32_t keeps = edit ? current_ : -1;
        // The bases. A file that grew from what is held: the version held, or an earlier one
        // that it shows it grew from (its writer had not seen the last saves here). Versions
        // that grew apart from it: the last one known to have come from elsewhere, which both
        // sides had; none for the copies found at start, which then only add.
        const std::optional<BaseVersion> apartBase =
            copiesScanned_ ? shared_ : std::optional<BaseVersion>();
        std::optional<BaseVersion> base;
        if (apart) {
            base = apartBase;
        } else if (const std::optional<NoteHistory::Base> grewFrom = history_.BaseFor(theirs)) {
            base = grewFrom->notes;
        } else {
            base = BaseOf(HeldVersion());
        }
        MergeResult result = MergeNotes(base ? &*base : nullptr, theirs, ours, keeps);
        MergeReport report = std::move(result.report);

        // Each copy merged into what came so far; the notes beyond the capacity come back as
        // far as there is room, only adding (they are no version of the notes).
        std::vector<FoundCopy> merged;
        std::optional<NoteVersion> surplusRead;
        bool surplusMergedIn = false;
        for (FoundCopy& copy : found) {
            if (copy.surplus) {
                surplusRead = copy.version;
                if (result.merged.list.size() >= static_cast<std::size_t>(NOTES_CAPACITY)) {
                    continue;
                }
                surplusMergedIn = true;
            }
            const BaseVersion* copyBase = copy.surplus || !apartBase ? nullptr : &*apartBase;
            const std::size_t before = result.merged.list.size();
            MergeResult withCopy = MergeNotes(copyBase, result.merged, copy.version);
            copy.told.twice = static_cast<int>(withCopy.report.keptTwice.size());
            copy.told.added = static_cast<int>(withCopy.merged.list.size()) -
                              static_cast<int>(before) - copy.told.twice;
            report.keptTwice.insert(report.keptTwice.end(), withCopy.report.keptTwice.begin(),
                                    withCopy.report.keptTwice.end());
            report.keptOverRemoval.insert(report.keptOverRemoval.end(),
                                          withCopy.report.keptOverRemoval.begin(),
                                          withCopy.report.keptOverRemoval.end());
            result.merged = std::move(withCopy.merged);
            if (!copy.surplus) {
                merged.push_back(std::move(copy));
            }
        }
        if (!fileChanged && merged.empty() && !surplusMergedIn) {
            stamp_ = readStamp;
            copiesScanned_ = copiesScanned_ || scan;
            return Synced::Same;
        }

        // Beyond the capacity the last notes wait in a file beside. Before the notes file lets
        // them go, that file holds them (and all it held); after, just what still waits, so
        // that a kill between the writes loses none.
        NoteVersion surplus = TakeSurplus(result.merged, NOTES_CAPACITY, current_);
        // A listed number without a section or any text holds nothing to keep.
        std::erase_if(surplus.list, [&](std::int32_t id) {
            const bool empty =
                theirs.withoutSection.count(id) > 0 && surplus.Note(id) == MergeNote{};
            if (empty) {
                surplus.notes.erase(id);
            }
            return empty;
        });
        // Something else under that name (a link from another machine) is never written
        // through: the notes stay in the notes file for now.
        if (!surplus.list.empty() && Taken(surplusPath) && !IsRegularFile(surplusPath)) {
            throw StoreError("the notes beyond " + std::to_string(NOTES_CAPACITY) +
                             " cannot be kept in \"" + surplusPath.string() +
                             "\": it is not a file");
        }
        if (!surplus.list.empty() && !surplusRead && IsRegularFile(surplusPath)) {
            if (const std::optional<std::string> old = ReadWholeFile(surplusPath)) {
                surplusRead = ReadNoteVersion(*old);
            }
        }
        const NoteVersion first = surplusRead ? Joined(*surplusRead, surplus) : surplus;
        const NoteVersion& waiting = surplusMergedIn ? surplus : first;
        if (!surplus.list.empty() && (!surplusRead || first.list != surplusRead->list)) {
            WriteFileAtomically(surplusPath, NotesFileText(first), WriteOptions{0600, true, false});
        }

        const std::string mergedBytes =
            MergedBytes(IniFile(path_), *bytes, fileRead, result.merged);
        FileStamp writtenStamp = readStamp;
        if (mergedBytes != *bytes) {
            BackUpBeforeRewriteLocked();
            // Changed again since it was read: read again rather than write over it.
            if (StampOf(path_) != readStamp && tries + 1 < kReadTries) {
                continue;
            }
            const WriteResult written =
                WriteFileAtomically(path_, mergedBytes, WriteOptions{0600, true, false});
            writtenStamp = written.stamp;
            if (!written.notice.empty()) {
                news_.notice = written.notice;
            }
        }

        if (surplusRead && waiting.list != first.list) {
            if (waiting.list.empty()) {
                // All came back: the file goes to the data folder, as a copy does.
                FoundCopy emptied{
                    surplusPath, ReadWholeFile(surplusPath).value_or(""), {}, true, {}};
                emptied.told.name = SurplusFileName(fileName);
                merged.push_back(std::move(emptied));
            } else {
                WriteFileAtomically(surplusPath, NotesFileText(waiting),
                                    WriteOptions{0600, true, false});
            }
        }
        if (surplusMergedIn) {
            news_.surplusBack +=
                static_cast<int>(surplusRead->list.size()) - static_cast<int>(waiting.list.size());
        }
        if (!waiting.list.empty() && (!surplusRead || waiting.list != surplusRead->list)) {
            news_.surplus = static_cast<int>(waiting.list.size());
            news_.surplusFile = surplusPath.string();
        }

        // What the user hears, and what the window shows anew.
        const auto subjectOf = [&](std::int32_t id) {
            const MergeNote& note =
                result.merged.Lists(id) ? result.merged.Note(id) : surplus.Note(id);
            return FieldOf(note.subject, false, fileEncoding).text;
        };
        for (const MergeReport::KeptTwice& twice : report.keptTwice) {
            news_.keptTwice.push_back({subjectOf(twice.id), subjectOf(twice.copy)});
        }
        for (const std::int32_t id : report.keptOverRemoval) {
            news_.keptOverRemoval.push_back(subjectOf(id));
        }
        bool listChanged = ours.list != result.merged.list;
        for (const std::int32_t id : result.merged.list) {
            if (!ours.Lists(id)) {
                ++news_.added;
            } else if (!(ours.Note(id) == result.merged.Note(id))) {
                ++news_.changed;
                listChanged = true;
            }
        }
        for (const std::int32_t id : ours.list) {
            news_.removed += result.merged.Lists(id) ? 0 : 1;
        }
        news_.listChanged = news_.listChanged || listChanged;

        if (!processEnding_) {
            const int slotBefore = list_.SlotOf(current_);
            NoteList list;
            for (const std::int32_t id : result.merged.list) {
                AppendNote(list, id);
            }
            list_ = list;
            Adopt(mergedBytes, writtenStamp);
            if (edit) {
                // The edit is in the file now.
                shownSubject_ = editedSubject_;
                shownBody_ = editedBody_;
                subjectEdited_ = bodyEdited_ = false;
                pending_ = false;
                failing_ = failureTold_ = false;
            }
            const int slot = list_.SlotOf(current_);
            if (current_ >= 0 && slot < 0 && list_.Count() > 0) {
                // Removed elsewhere, and no edit of it here: the note that took its row.
                const int at = std::clamp(slotBefore, 0, list_.FLastIndex);
                news_.showInstead = list_.FNoteIds[static_cast<std::size_t>(at)];
            } else if (slot >= 0) {
                const HeldNote& held = notes_[static_cast<std::size_t>(slot)];
                // Only a field with no pending edit comes in from the file.
                const bool subjectIn = !subjectEdited_ && held.subject.text != shownSubject_;
                const bool bodyIn = !bodyEdited_ && held.body.text != shownBody_;
                const bool dateIn = ours.Note(current_).date != held.date.bytes;
                if (subjectIn) {
                    shownSubject_ = editedSubject_ = held.subject.text;
                }
                if (bodyIn) {
                    shownBody_ = editedBody_ = held.body.text;
                }
                if (subjectIn || bodyIn || dateIn) {
                    news_.current = NoteTexts{editedSubject_, held.date.text, editedBody_};
                }
            }
        } else if (edit) {
            pending_ = false;
        }

        // The copies leave the synced folder for the profile's own, rather than go.
        for (FoundCopy& copy : merged) {
            const std::filesystem::path into = dataFolder_ / "conflicts";
            try {
                CreateFolders(into);
                std::filesystem::path target = into / copy.told.name;
                for (int n = 2; Taken(target); ++n) {
                    target = into / (copy.told.name + "-" + std::to_string(n));
                }
                // A copy changed since it was read is merged again next time.
                if (ReadWholeFile(copy.path) == copy.bytes) {
                    CreateFileAtomically(target, copy.bytes, WriteOptions{0600, false, false});
                    RemoveFileDurably(copy.path);
                    copy.told.movedTo = target.string();
                }
            } catch (const std::exception& e) {
                copy.told.why = e.what();
                copiesKept_.insert(copy.told.name + "\n" + std::to_string(HashOf(copy.bytes)));
            }
            if (!copy.surplus) {
                news_.copiesMerged.push_back(std::move(copy.told));
            }
        }
        // What came from elsewhere is what both sides had, the base when they grow apart.
        if (fileChanged) {
            shared_ = BaseOf(theirs);
        }
        copiesScanned_ = copiesScanned_ || scan;
        return Synced::Merged;
    }
}

} // namespace store
