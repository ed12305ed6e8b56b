#include "store/NoteMerge.h"

#include "store/Convert.h"
#include "store/Fnv1a.h"
#include "store/IniText.h"
#include "store/NoteList.h"
#include "store/NoteText.h"
#include "store/StoreError.h"
#include "store/Utf8.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <limits>

namespace store {
namespace {

constexpr std::string_view kOtherVersion = " (other version)";
constexpr std::int32_t kIdCount = 32768;

std::uint64_t HashOf(std::string_view bytes) {
    return std::hash<std::string_view>{}(bytes);
}

// The canonical decimal form of a note's section, or nothing: "+5" and "007" name no note.
std::optional<std::int32_t> IdOfSection(std::string_view name) {
    try {
        const std::int32_t id = StrToInt(name);
        if (NoteSection(id) == name) {
            return id;
        }
    } catch (const ConversionError&) {
    }
    return std::nullopt;
}

// The characters of a subject: code points where the bytes are UTF-8 beyond ASCII, else bytes.
std::vector<std::size_t> CharacterStarts(std::string_view text) {
    std::vector<std::size_t> starts;
    bool utf8 = true;
    for (std::size_t pos = 0; pos < text.size() && utf8;) {
        starts.push_back(pos);
        utf8 = DecodeUtf8(text, pos).has_value();
    }
    if (!utf8) {
        starts.clear();
        for (std::size_t pos = 0; pos < text.size(); ++pos) {
            starts.push_back(pos);
        }
    }
    return starts;
}

bool IsMarked(std::string_view subject) {
    return subject.ends_with(kOtherVersion);
}

// What tells notes with the same texts apart from others, the one maybe holding the other's
// other version: two notes have the same texts exactly when their keys are equal.
std::string TextsKey(const MergeNote& note) {
    const std::string subject =
        IsMarked(note.subject) ? note.subject : OtherVersionSubject(note.subject);
    std::string key;
    for (const std::string* part : {&note.date, &note.body, &subject}) {
        key += std::to_string(part->size());
        key += ':';
        key += *part;
    }
    return key;
}

// The merge being built: the list, the notes, and the IDs no new note may take.
class Merging {
public:
    Merging(const NoteVersion& file, const NoteVersion& other) {
        merged.unlisted = file.unlisted;
        taken_.insert(file.list.begin(), file.list.end());
        taken_.insert(other.list.begin(), other.list.end());
        taken_.insert(file.unlisted.begin(), file.unlisted.end());
    }

    void Append(std::int32_t id, MergeNote note) {
        merged.list.push_back(id);
        merged.notes[id] = std::move(note);
    }
    // Whether a note that stays in the merge has the texts of `note` (ReadyTexts first).
    bool HasTexts(const MergeNote& note) const { return texts_.count(TextsKey(note)) > 0; }
    void AddTexts(const MergeNote& note) { texts_.insert(TextsKey(note)); }
    // An ID for a note made from `note`, once of note `from`: the same two always give the same
    // ID among the same IDs in use.
    std::int32_t NewId(std::int32_t from, const MergeNote& note) {
        std::uint64_t hash = Fnv1a(NoteSection(from));
        for (const std::string* field : {&note.subject, &note.date, &note.body}) {
            hash = Fnv1a(*field, Fnv1a(std::string_view("\0", 1), hash));
        }
        auto id = static_cast<std::int32_t>(hash % kIdCount);
        for (std::int32_t tries = 0; taken_.count(id) > 0 && tries < kIdCount; ++tries) {
            id = (id + 1) % kIdCount;
        }
        if (taken_.count(id) > 0) {
            throw StoreError("No note ID is free for the notes that a merge keeps twice");
        }
        taken_.insert(id);
        return id;
    }

    NoteVersion merged;
    MergeReport report;

private:
    std::unordered_set<std::int32_t> taken_;
    std::unordered_set<std::string> texts_;
};

enum class FieldMerge { Same, Merged, Conflict };

// One field against its base: the value kept, and whether both sides changed it differently.
const std::string& MergeField(std::uint64_t base, const std::string& file, const std::string& other,
                              bool& conflict) {
    if (HashOf(other) == base || file == other) {
        return file;
    }
    if (HashOf(file) == base) {
        return other;
    }
    conflict = true;
    return file;
}

} // namespace

const MergeNote& NoteVersion::Note(std::int32_t id) const {
    static const MergeNote kNone;
    const auto found = notes.find(id);
    return found == notes.end() ? kNone : found->second;
}

NoteVersion ReadNoteVersion(std::string_view bytes, VersionFlaws* flaws,
                            const std::vector<std::int32_t>* list) {
    VersionFlaws found;
    NoteVersion version;
    std::optional<std::string> listValue;
    ReadKeysOfSectionsInText(
        bytes, {std::string(kNotesSection)}, {kNotesKey},
        [&](std::size_t, std::size_t, std::string_view value) { listValue = std::string(value); });
    const std::string_view text = listValue ? std::string_view(*listValue) : std::string_view();
    std::size_t itemBegin = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != ';') {
            continue;
        }
        std::int32_t id = 0;
        try {
            id = StrToInt(text.substr(itemBegin, i - itemBegin));
        } catch (const ConversionError&) {
            found.badList = true;
            break;
        }
        itemBegin = i + 1;
        if (version.notes.try_emplace(id).second) {
            version.list.push_back(id);
        }
    }
    found.noList = version.list.empty();
    found.cutList = !found.badList && itemBegin < text.size();
    if (list != nullptr) {
        version.list.clear();
        version.notes.clear();
        for (const std::int32_t id : *list) {
            if (version.notes.try_emplace(id).second) {
                version.list.push_back(id);
            }
        }
    }

    std::unordered_set<std::int32_t> sections;
    for (const std::string& name : SectionNamesInText(bytes)) {
        if (const std::optional<std::int32_t> id = IdOfSection(name)) {
            sections.insert(*id);
            if (!version.Lists(*id)) {
                version.unlisted.insert(*id);
            }
        }
    }
    std::vector<std::string> names;
    names.reserve(version.list.size());
    for (const std::int32_t id : version.list) {
        names.push_back(NoteSection(id));
        if (sections.count(id) == 0) {
            version.withoutSection.insert(id);
        }
    }
    ReadKeysOfSectionsInText(
        bytes, names, {kSubjectKey, kDateKey, kNoteKey},
        [&](std::size_t slot, std::size_t key, std::string_view value) {
            MergeNote& note = version.notes[version.list[slot]];
            std::string& field = key == 0 ? note.subject : key == 1 ? note.date : note.body;
            field = value;
        });
    if (flaws != nullptr) {
        *flaws = found;
    }
    return version;
}

NoteState StateOf(std::string_view subject, std::string_view date, std::string_view body) {
    return {HashOf(subject), HashOf(date), HashOf(body)};
}

NoteState StateOf(const MergeNote& note) {
    return StateOf(note.subject, note.date, note.body);
}

BaseVersion BaseOf(const NoteVersion& version) {
    BaseVersion base;
    for (const std::int32_t id : version.list) {
        base[id] = StateOf(version.Note(id));
    }
    return base;
}

std::string OtherVersionSubject(std::string_view subject) {
    const std::size_t room = static_cast<std::size_t>(kSubjectMaxLength) - kOtherVersion.size();
    const std::vector<std::size_t> starts = CharacterStarts(subject);
    const std::size_t cut = starts.size() > room ? starts[room] : subject.size();
    return std::string(subject.substr(0, cut)) + std::string(kOtherVersion);
}

MergeResult MergeNotes(const BaseVersion* base, const NoteVersion& file, const NoteVersion& other,
                       std::int32_t otherKeeps) {
    Merging m(file, other);
    const auto baseOf = [&](std::int32_t id) -> const NoteState* {
        if (base == nullptr) {
            return nullptr;
        }
        const auto found = base->find(id);
        return found == base->end() ? nullptr : &found->second;
    };

    // First what each note becomes; the notes made twice and the additions that only count when
    // new are decided against all of that, so that the same merge again decides the same.
    struct Kept {
        std::int32_t id;
        MergeNote note;
        std::optional<MergeNote> second; // the other version, to keep beside it
    };
    std::vector<Kept> kept;
    for (const std::int32_t id : file.list) {
        const MergeNote& f = file.Note(id);
        const NoteState* b = baseOf(id);
        if (!other.Lists(id)) {
            // Removed by the other side: gone, unless this side changed it. Without a base
            // nothing of the file is removed, and a note the base lacks was added here.
            if (b != nullptr && StateOf(f) == *b) {
                continue;
            }
            if (b != nullptr) {
                m.report.keptOverRemoval.push_back(id);
            }
            kept.push_back({id, f, std::nullopt});
            continue;
        }
        const MergeNote& o = other.Note(id);
        if (f == o) {
            kept.push_back({id, f, std::nullopt});
            continue;
        }
        const bool otherWins = id == otherKeeps;
        const MergeNote& keeper = otherWins ? o : f;
        MergeNote second = otherWins ? f : o;
        if (b == nullptr) {
            // Added on both sides under one ID, or no base to tell: both stay, the second
            // marked only when it is a version of the same note.
            if (base == nullptr) {
                second.subject = OtherVersionSubject(second.subject);
            }
            kept.push_back({id, keeper, std::move(second)});
            continue;
        }
        bool conflict = false;
        MergeNote note;
        note.subject = MergeField(b->subject, f.subject, o.subject, conflict);
        note.date = MergeField(b->date, f.date, o.date, conflict);
        note.body = MergeField(b->body, f.body, o.body, conflict);
        if (!conflict) {
            kept.push_back({id, std::move(note), std::nullopt});
            continue;
        }
        // Changed on both sides: the keeper's value where both changed, the one side's change
        // elsewhere; the second version whole beside it.
        const auto both = [&](std::uint64_t baseField, const std::string MergeNote::*field) {
            return HashOf(f.*field) != baseField && HashOf(o.*field) != baseField &&
                   f.*field != o.*field;
        };
        if (both(b->subject, &MergeNote::subject)) {
            note.subject = keeper.subject;
        }
        if (both(b->date, &MergeNote::date)) {
            note.date = keeper.date;
        }
        if (both(b->body, &MergeNote::body)) {
            note.body = keeper.body;
        }
        second.subject = OtherVersionSubject(second.subject);
        kept.push_back({id, std::move(note), std::move(second)});
    }

    // The other's notes that the file lacks: kept when the other side added or changed them.
    struct Added {
        std::size_t at; // in the other's list
        bool whenNew;   // without a base: only when no note has its texts
    };
    std::vector<Added> added;
    for (std::size_t at = 0; at < other.list.size(); ++at) {
        const std::int32_t id = other.list[at];
        if (file.Lists(id)) {
            continue;
        }
        if (const NoteState* b = baseOf(id)) {
            // The file's side removed it: it stays removed unless the other side changed it.
            if (StateOf(other.Note(id)) == *b) {
                continue;
            }
            m.report.keptOverRemoval.push_back(id);
        }
        added.push_back({at, base == nullptr});
    }

    for (const Kept& k : kept) {
        m.AddTexts(k.note);
    }
    for (const Added& a : added) {
        if (!a.whenNew) {
            m.AddTexts(other.Note(other.list[a.at]));
        }
    }
    for (Kept& k : kept) {
        m.Append(k.id, std::move(k.note));
        if (k.second && !m.HasTexts(*k.second)) {
            m.AddTexts(*k.second);
            const std::int32_t copyId = m.NewId(k.id, *k.second);
            m.Append(copyId, std::move(*k.second));
            m.report.keptTwice.push_back({k.id, copyId});
        }
    }
    // Each after the note before it in the other's list, or at the end when none is there:
    // found in one walk of that list, the notes following one another kept together.
    std::unordered_map<std::int32_t, std::vector<std::int32_t>> after; // by the note before
    // An added note's chain: the note it follows, or none for the chain at the end.
    std::unordered_map<std::int32_t, std::optional<std::int32_t>> chainOf;
    std::vector<std::int32_t> atEnd;
    std::optional<std::int32_t> last; // the last note of the other's list that is in the merge
    std::size_t next = 0;
    for (std::size_t at = 0; at < other.list.size(); ++at) {
        const std::int32_t id = other.list[at];
        if (next < added.size() && added[next].at == at) {
            const Added& a = added[next++];
            const MergeNote& o = other.Note(id);
            if (a.whenNew) {
                if (m.HasTexts(o)) {
                    continue;
                }
                m.AddTexts(o);
            }
            m.merged.notes[id] = o;
            std::optional<std::int32_t> root;
            if (last) {
                const auto chain = chainOf.find(*last);
                root = chain == chainOf.end() ? last : chain->second;
            }
            (root ? after[*root] : atEnd).push_back(id);
            chainOf[id] = root;
            last = id;
        } else if (m.merged.Lists(id) && chainOf.count(id) == 0) {
            last = id;
        }
    }
    std::vector<std::int32_t> list;
    list.reserve(m.merged.notes.size());
    for (const std::int32_t id : m.merged.list) {
        list.push_back(id);
        if (const auto chain = after.find(id); chain != after.end()) {
            list.insert(list.end(), chain->second.begin(), chain->second.end());
        }
    }
    list.insert(list.end(), atEnd.begin(), atEnd.end());
    m.merged.list = std::move(list);
    return {std::move(m.merged), std::move(m.report)};
}

std::string MergedBytes(const IniFile& ini, std::string_view bytes, const NoteVersion& file,
                        const NoteVersion& merged) {
    std::deque<std::string> owned; // what the changes point into
    std::vector<IniFile::Change> changes;
    if (merged.list != file.list) {
        std::string value;
        for (const std::int32_t id : merged.list) {
            value += NoteSection(id) + ";";
        }
        owned.push_back(std::move(value));
        changes.push_back({kNotesSection, kNotesKey, owned.back()});
    }
    for (const std::int32_t id : merged.list) {
        const MergeNote& note = merged.Note(id);
        const bool known = file.Lists(id);
        const MergeNote& was = file.Note(id);
        owned.push_back(NoteSection(id));
        const std::string& section = owned.back();
        if (!known || note.subject != was.subject) {
            changes.push_back({section, kSubjectKey, note.subject});
        }
        if (!known || note.date != was.date) {
            changes.push_back({section, kDateKey, note.date});
        }
        if (!known || note.body != was.body) {
            changes.push_back({section, kNoteKey, note.body});
        }
    }
    for (const std::int32_t id : file.list) {
        if (!merged.Lists(id) && file.withoutSection.count(id) == 0) {
            owned.push_back(NoteSection(id));
            changes.push_back({owned.back(), std::nullopt, {}});
        }
    }
    if (changes.empty()) {
        return std::string(bytes);
    }
    // Every value came from a line of a file: it stands on a line again.
    return ini.ChangedBytes(bytes, changes, true);
}

NoteVersion TakeSurplus(NoteVersion& version, int capacity, std::int32_t keep) {
    NoteVersion surplus;
    const std::size_t limit = static_cast<std::size_t>(std::max(capacity, 1));
    for (std::size_t at = version.list.size(); at-- > 0 && version.list.size() > limit;) {
        const std::int32_t id = version.list[at];
        if (id == keep) {
            continue;
        }
        surplus.list.push_back(id);
        surplus.notes[id] = std::move(version.notes[id]);
        version.notes.erase(id);
        version.list.erase(version.list.begin() + static_cast<std::ptrdiff_t>(at));
    }
    std::reverse(surplus.list.begin(), surplus.list.end());
    return surplus;
}

std::string NotesFileText(const NoteVersion& version) {
    constexpr std::string_view kEol = "\r\n";
    std::string text = "[" + std::string(kNotesSection) + "]";
    text += kEol;
    text += std::string(kNotesKey) + "=";
    for (const std::int32_t id : version.list) {
        text += NoteSection(id) + ";";
    }
    text += kEol;
    for (const std::int32_t id : version.list) {
        const MergeNote& note = version.Note(id);
        text += "[" + NoteSection(id) + "]";
        text += kEol;
        for (const auto& [key, value] :
             {std::pair{kSubjectKey, &note.subject}, std::pair{kDateKey, &note.date},
              std::pair{kNoteKey, &note.body}}) {
            text += key;
            text += '=';
            text += *value;
            text += kEol;
        }
    }
    return text;
}

void NoteHistory::Clear() {
    spans_.clear();
    generation_ = 0;
}

void NoteHistory::Hold(const NoteVersion& version) {
    std::vector<NoteState> states;
    states.reserve(version.list.size());
    for (const std::int32_t id : version.list) {
        states.push_back(StateOf(version.Note(id)));
    }
    Hold(version.list, states);
}

void NoteHistory::Hold(const std::vector<std::int32_t>& list,
                       const std::vector<NoteState>& states) {
    ++generation_;
    for (std::size_t at = 0; at < list.size(); ++at) {
        const std::int32_t id = list[at];
        const NoteState& state = states[at];
        std::vector<Span>& spans = spans_[id];
        if (!spans.empty() && spans.back().to + 1 == generation_ && spans.back().state == state) {
            spans.back().to = generation_;
        } else {
            spans.push_back({state, generation_, generation_});
        }
    }
}

std::optional<NoteHistory::Base> NoteHistory::BaseFor(const NoteVersion& other) const {
    constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t latest = kNone;
    // Only a note held as `other` has it tells anything: a file that shares nothing with what
    // was held has no base, and none of the notes held is taken as removed by it.
    bool shared = false;
    for (const std::int32_t id : other.list) {
        const auto found = spans_.find(id);
        if (found == spans_.end()) {
            continue;
        }
        const NoteState state = StateOf(other.Note(id));
        for (auto span = found->second.rbegin(); span != found->second.rend(); ++span) {
            if (span->state == state) {
                latest = std::min(latest, span->to);
                shared = true;
                break;
            }
        }
    }
    for (const auto& [id, spans] : spans_) {
        if (other.Lists(id)) {
            continue;
        }
        // The last version that lacked the note, as `other` does; one removed since tells
        // nothing.
        if (spans.back().to < generation_) {
            continue;
        }
        std::size_t run = spans.size() - 1;
        while (run > 0 && spans[run - 1].to + 1 == spans[run].from) {
            --run;
        }
        if (spans[run].from > 1) {
            latest = std::min(latest, spans[run].from - 1);
        }
    }
    if (!shared) {
        return std::nullopt;
    }
    Base base;
    base.newest = latest == generation_;
    for (const auto& [id, spans] : spans_) {
        for (const Span& span : spans) {
            if (span.from <= latest && latest <= span.to) {
                base.notes[id] = span.state;
                break;
            }
        }
    }
    return base;
}

namespace {

bool AllDigits(std::string_view text, std::size_t count) {
    return text.size() == count &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsDate(std::string_view text) {
    return text.size() == 10 && AllDigits(text.substr(0, 4), 4) && text[4] == '-' &&
           AllDigits(text.substr(5, 2), 2) && text[7] == '-' && AllDigits(text.substr(8, 2), 2);
}

// "notes.ini" is "notes" and ".ini"; a name without a dot, or only a leading one, has no
// extension.
std::pair<std::string_view, std::string_view> StemAndExtension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return {name, {}};
    }
    return {name.substr(0, dot), name.substr(dot)};
}

} // namespace

std::optional<ConflictCopyName> ConflictCopyOf(std::string_view name, std::string_view notesName) {
    const auto [stem, extension] = StemAndExtension(notesName);
    if (name == notesName || !name.starts_with(stem) || !name.ends_with(extension) ||
        name.size() < stem.size() + extension.size()) {
        return std::nullopt;
    }
    const std::string_view middle =
        name.substr(stem.size(), name.size() - stem.size() - extension.size());
    using Kind = ConflictCopyName::Kind;
    if (name == SurplusFileName(notesName)) {
        return ConflictCopyName{Kind::Surplus, {}};
    }
    // ".sync-conflict-20240601-140509-ABCDEF7"
    constexpr std::string_view kSyncthing = ".sync-conflict-";
    if (middle.starts_with(kSyncthing)) {
        const std::string_view rest = middle.substr(kSyncthing.size());
        if (rest.size() == 23 && AllDigits(rest.substr(0, 8), 8) && rest[8] == '-' &&
            AllDigits(rest.substr(9, 6), 6) && rest[15] == '-' &&
            std::all_of(rest.begin() + 16, rest.end(),
                        [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); })) {
            return ConflictCopyName{Kind::Syncthing, std::string(rest.substr(16))};
        }
        return std::nullopt;
    }
    // " (conflicted copy 2024-06-01 140509)"
    constexpr std::string_view kNextcloud = " (conflicted copy ";
    if (middle.starts_with(kNextcloud) && middle.ends_with(")")) {
        const std::string_view rest =
            middle.substr(kNextcloud.size(), middle.size() - kNextcloud.size() - 1);
        if (rest.size() == 17 && IsDate(rest.substr(0, 10)) && rest[10] == ' ' &&
            AllDigits(rest.substr(11), 6)) {
            return ConflictCopyName{Kind::Nextcloud, {}};
        }
        return std::nullopt;
    }
    // " (laptop's conflicted copy 2024-06-01)"
    constexpr std::string_view kDropbox = "'s conflicted copy ";
    if (middle.starts_with(" (") && middle.ends_with(")")) {
        const std::size_t at = middle.rfind(kDropbox);
        if (at != std::string_view::npos && at > 2 &&
            IsDate(middle.substr(at + kDropbox.size(), middle.size() - at - kDropbox.size() - 1))) {
            return ConflictCopyName{Kind::Dropbox, std::string(middle.substr(2, at - 2))};
        }
    }
    return std::nullopt;
}

std::string SurplusFileName(std::string_view notesName) {
    const auto [stem, extension] = StemAndExtension(notesName);
    return std::string(stem) + " (beyond " + std::to_string(NOTES_CAPACITY) + " notes)" +
           std::string(extension);
}

} // namespace store
