// The note ID list and the profile list: loading never breaks the list's rules, saving and
// loading again gives the same list, and taking a profile out leaves every other entry.
#include "FuzzSupport.h"
#include "store/IniFile.h"
#include "store/NoteList.h"
#include "store/NoteText.h"
#include "store/Profiles.h"
#include "store/Utf8.h"

#include <algorithm>
#include <set>

namespace {

void CheckNoteList(std::string_view items) {
    if (items.find_first_of("\r\n") != std::string_view::npos) {
        return; // not a value a file can hold
    }
    const std::filesystem::path path = fuzz::Scratch() / "list.ini";
    fuzz::Put(path, "[Notes]\r\nNotes=" + std::string(items) + "\r\n");
    store::IniFile file(path);
    store::NoteList list;
    try {
        store::LoadNoteIds(file, list);
    } catch (const store::ConversionError&) {
        // The slots before the item that is no number stay filled: checked below as well.
    }
    fuzz::Check(list.Count() >= 0 && list.Count() <= store::NOTES_CAPACITY, "too many slots");
    std::set<std::int32_t> seen(list.FNoteIds.begin(), list.FNoteIds.begin() + list.Count());
    fuzz::Check(static_cast<int>(seen.size()) == list.Count(), "an ID is listed twice");
    store::SaveNoteIds(file, list);
    store::NoteList again;
    store::LoadNoteIds(file, again);
    fuzz::Check(again.Count() == list.Count() &&
                    std::equal(list.FNoteIds.begin(), list.FNoteIds.begin() + list.Count(),
                               again.FNoteIds.begin()),
                "the saved list loads otherwise");
}

void CheckProfileList(std::string_view users, std::string_view name) {
    const std::vector<std::string> items = store::SplitProfileList(users);
    const std::string after = store::RemoveProfileEntry(users, name);
    std::vector<std::string> expected = items;
    const auto first = std::find(expected.begin(), expected.end(), name);
    if (first != expected.end()) {
        expected.erase(first);
    }
    fuzz::Check(store::SplitProfileList(after) == expected, "taking a profile out lost another");
    const int index = store::PreselectIndex(items, name);
    fuzz::Check(items.empty() ? index == -1 : index >= 0 && index < static_cast<int>(items.size()),
                "the preselected item is not in the list");
}

void CheckLineBreaks(std::string_view text) {
    const std::string encoded =
        store::EncodeLineBreaks(std::string(text), store::NotesEncoding::Windows1252);
    fuzz::Check(encoded.size() == text.size(), "the line-break coding changed the length");
    fuzz::Check(encoded.find("\r\n") == std::string::npos, "a line break is left after coding");
    // A pilcrow beside a line break makes a pair of its own: the coding, leftmost pair first, is
    // the file format's, so only texts without pilcrows come back whole.
    if (text.find('\xB6') == std::string_view::npos) {
        fuzz::Check(store::DecodeLineBreaks(encoded, store::NotesEncoding::Windows1252) == text,
                    "the line-break coding lost text");
    }
    // The same in UTF-8, on any bytes: the length in characters is kept for well-formed text.
    const std::string utf8 = store::EncodeLineBreaks(std::string(text), store::NotesEncoding::Utf8);
    fuzz::Check(utf8.find("\r\n") == std::string::npos, "a line break is left in UTF-8");
    if (store::IsWellFormedUtf8(text)) {
        fuzz::Check(store::TextLength(utf8) == store::TextLength(text),
                    "the UTF-8 line-break coding changed the length");
    }
    if (text.find("\xC2\xB6") == std::string_view::npos) {
        fuzz::Check(store::DecodeLineBreaks(utf8, store::NotesEncoding::Utf8) == text,
                    "the UTF-8 line-break coding lost text");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto pieces = fuzz::Pieces(data, size, 3);
    CheckNoteList(pieces[0]);
    CheckProfileList(pieces[1], pieces[2]);
    CheckLineBreaks(pieces[0]);
    return 0;
}
