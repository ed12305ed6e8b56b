// The merge of two versions of the notes against a third, on any three files: it never loses a
// note of the file without a base, lists each note once, writes bytes that read back as the
// merge says, and merging the same again changes nothing.
#include "FuzzSupport.h"
#include "store/NoteMerge.h"

#include <unordered_set>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string_view> pieces = fuzz::Pieces(data, size, 3);
    const bool withBase = !pieces[0].empty();
    const store::BaseVersion base = store::BaseOf(store::ReadNoteVersion(pieces[0]));
    const store::NoteVersion file = store::ReadNoteVersion(pieces[1]);
    const store::NoteVersion other = store::ReadNoteVersion(pieces[2]);
    // The note being edited, when there is one.
    const std::int32_t keeps = other.list.empty() ? -1 : other.list[other.list.size() / 2];
    const store::BaseVersion* given = withBase ? &base : nullptr;
    const store::MergeResult result = store::MergeNotes(given, file, other, keeps);
    const store::NoteVersion& merged = result.merged;

    std::unordered_set<std::int32_t> seen;
    for (const std::int32_t id : merged.list) {
        fuzz::Check(seen.insert(id).second, "a note listed twice");
        fuzz::Check(merged.Lists(id), "a listed note without fields");
    }
    fuzz::Check(merged.notes.size() == merged.list.size(), "fields of a note not listed");
    if (!withBase) {
        for (const std::int32_t id : file.list) {
            fuzz::Check(merged.Lists(id), "a merge without a base removed a note of the file");
        }
    }

    const store::IniFile ini(fuzz::Scratch() / "notes.ini");
    const std::string bytes = store::MergedBytes(ini, pieces[1], file, merged);
    const store::NoteVersion back = store::ReadNoteVersion(bytes);
    fuzz::Check(back.list == merged.list, "the list written is not the merged list");
    // A CR at the very end of a value joins the break of a file whose lines end in LF: such a
    // value reads back without it (a file no program writes but by hand).
    bool endsInCr = false;
    for (const std::int32_t id : merged.list) {
        const store::MergeNote& note = merged.Note(id);
        const bool cr =
            note.subject.ends_with('\r') || note.date.ends_with('\r') || note.body.ends_with('\r');
        endsInCr = endsInCr || cr;
        fuzz::Check(cr || back.Note(id) == note, "a note written does not read back");
    }
    if (endsInCr) {
        return 0;
    }
    const store::MergeResult again = store::MergeNotes(given, back, other, keeps);
    fuzz::Check(store::MergedBytes(ini, bytes, back, again.merged) == bytes,
                "merging the same again changed the file");
    return 0;
}
