// The removing side of the kill -9 rounds, over the store alone: notes put into the trash, taken
// out of the notes file, and taken back, until killed.
//   removal_loop init NOTES DATA   writes a full notes file (250 notes) and an empty trash
//   removal_loop run NOTES DATA    first settles what the last kill left (a note in both places
//                                  leaves the trash, a note in the trash alone comes back), then
//                                  removes the first note and restores it, in a loop
//   removal_loop session NOTES DATA  the same through the note session, as the program removes
//                                  and restores: the trash, then one write of the notes file
//   removal_loop check NOTES DATA  starts as the program does (leftovers of killed writes
//                                  removed), then checks that every note is whole in the notes
//                                  file, in the trash, or in both; prints what is wrong and
//                                  exits 1, else prints "both" when a note is in both places
// DATA is the profile's data folder, the trash its folder "trash".
#include "store/Backups.h"
#include "store/FileIo.h"
#include "store/IniFile.h"
#include "store/NoteList.h"
#include "store/NoteModel.h"
#include "store/NoteSession.h"
#include "store/Trash.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>

namespace {

constexpr int kNotes = 250;

// Each note carries its number in both fields, so that a note cut short or mixed shows.
std::string Subject(int n) {
    return "Note " + std::to_string(n);
}

std::string Body(int n) {
    return "Marker " + std::to_string(n) + " " + std::string(990, 'y');
}

// The note's number from its subject; 0 when it is not one of ours.
int NumberOf(const std::string& subject) {
    if (subject.rfind("Note ", 0) != 0) {
        return 0;
    }
    const int n = std::atoi(subject.c_str() + 5);
    return n >= 1 && n <= kNotes && subject == Subject(n) ? n : 0;
}

store::NoteList ListOf(const store::IniFile& notes) {
    store::NoteList list;
    store::LoadNoteIds(notes, list);
    return list;
}

void Init(const char* notes, const char* data) {
    std::string text = "[Notes]\r\nNotes=";
    for (int n = 1; n <= kNotes; ++n) {
        text += std::to_string(n) + ";";
    }
    text += "\r\n";
    for (int n = 1; n <= kNotes; ++n) {
        text += "[" + std::to_string(n) + "]\r\nSubject=" + Subject(n) +
                "\r\nDate=01/06/2024 14:05:09\r\nNote=" + Body(n) + "\r\n";
    }
    store::WriteFileAtomically(notes, text, store::WriteOptions{});
    std::filesystem::remove_all(store::Trash(data).Folder());
}

[[noreturn]] void RemoveForever(const char* notesPath, const char* data) {
    store::IniFile notes(notesPath);
    store::Trash trash(data);
    store::NoteList list = ListOf(notes);
    store::NoteIdGenerator generator(static_cast<std::uint32_t>(::getpid()));
    store::NoteSession held;
    held.Open(notesPath, store::NotesEncoding::Windows1252);
    std::set<std::string> listed;
    for (int slot = 0; slot <= held.List().FLastIndex; ++slot) {
        listed.emplace(held.Held(slot).subject.text);
    }
    for (const store::RemovedNote& removed : trash.List()) {
        if (listed.contains(removed.subject.value_or(""))) {
            trash.Delete(removed);
        } else {
            trash.Restore(removed, notes, list, generator);
        }
    }
    for (;;) {
        const std::int32_t id = list.FNoteIds[0];
        // The order of a removal: the trash first, then the notes file.
        const store::RemovedNote removed = trash.Put(notes, id, "Anne", std::time(nullptr));
        store::RemoveSlot(list, 0);
        store::SaveNoteIds(notes, list);
        notes.EraseSection(store::NoteSection(id));
        trash.Restore(removed, notes, list, generator);
    }
}

// The program's own way: the note session with the profile's data folder, whose removals also
// make the day's copy of the notes file.
[[noreturn]] void RemoveThroughTheSession(const char* notesPath, const char* data) {
    store::NoteSession session;
    session.Open(notesPath, store::NotesEncoding::Windows1252);
    session.UseDataFolder(data, "Anne");
    session.SeedIds(static_cast<std::uint32_t>(::getpid()));
    std::set<std::string> listed;
    for (int slot = 0; slot <= session.List().FLastIndex; ++slot) {
        listed.emplace(session.Held(slot).subject.text);
    }
    for (const store::RemovedNote& removed : session.RemovedNotes()) {
        if (listed.contains(removed.subject.value_or(""))) {
            session.DeleteRemoved(removed);
        } else {
            session.RestoreRemoved(removed);
        }
    }
    for (;;) {
        session.Show(session.List().FNoteIds[0]);
        const store::RemoveOutcome outcome = session.Remove();
        if (!outcome.removed || !outcome.inTrash) {
            throw store::StoreError("a removal failed: " + outcome.message + outcome.trashFailure);
        }
        session.RestoreRemoved(session.RemovedNotes().front());
    }
}

int Leftovers(const std::filesystem::path& folder) {
    int count = 0;
    if (std::filesystem::exists(folder)) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            count += entry.path().filename().string().front() == '.' ? 1 : 0;
        }
    }
    return count;
}

int Check(const char* notesPath, const char* data) {
    const store::IniFile notes(notesPath);
    const store::Trash trash(data);
    store::RemoveLeftoverTemporaries(notesPath);
    store::Trash(data).Prune(std::time(nullptr));
    store::Backups backups(data);
    backups.RemoveLeftovers();
    if (Leftovers(std::filesystem::path(notesPath).parent_path()) + Leftovers(trash.Folder()) +
            Leftovers(backups.Folder()) >
        0) {
        std::printf("temporary files survive the start\n");
        return 1;
    }
    std::set<int> inFile;
    const store::NoteList list = ListOf(notes);
    store::NoteSession held;
    held.Open(notesPath, store::NotesEncoding::Windows1252);
    for (int slot = 0; slot <= list.FLastIndex; ++slot) {
        const std::int32_t id = list.FNoteIds[static_cast<std::size_t>(slot)];
        const store::NoteTexts note = held.Show(id);
        const int n = NumberOf(note.subject);
        if (n == 0 || note.body != Body(n)) {
            std::printf("listed note %d is not whole: \"%s\"\n", id, note.subject.c_str());
            return 1;
        }
        if (!inFile.insert(n).second) {
            std::printf("note %d is listed twice\n", n);
            return 1;
        }
    }
    const std::vector<store::RemovedNote> removed = trash.List();
    int entries = 0;
    if (std::filesystem::exists(trash.Folder())) {
        for (const auto& entry : std::filesystem::directory_iterator(trash.Folder())) {
            entries += entry.path().extension() == ".ini" ? 1 : 0;
        }
    }
    if (entries != static_cast<int>(removed.size())) {
        std::printf("%d of the trash's entries cannot be read\n",
                    entries - static_cast<int>(removed.size()));
        return 1;
    }
    std::set<int> inTrash;
    for (const store::RemovedNote& note : removed) {
        const int n = NumberOf(note.subject.value_or(""));
        if (n == 0 || note.note != Body(n)) {
            std::printf("the trash holds a note that is not whole: %s\n", note.key.c_str());
            return 1;
        }
        inTrash.insert(n);
    }
    bool both = false;
    for (int n = 1; n <= kNotes; ++n) {
        if (!inFile.contains(n) && !inTrash.contains(n)) {
            std::printf("note %d is neither in the notes file nor in the trash\n", n);
            return 1;
        }
        both = both || (inFile.contains(n) && inTrash.contains(n));
    }
    std::printf(both ? "both\n" : "ok\n");
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: removal_loop init|run|session|check NOTES DATA\n");
        return 2;
    }
    try {
        if (std::strcmp(argv[1], "init") == 0) {
            Init(argv[2], argv[3]);
            return 0;
        }
        if (std::strcmp(argv[1], "run") == 0) {
            RemoveForever(argv[2], argv[3]);
        }
        if (std::strcmp(argv[1], "session") == 0) {
            RemoveThroughTheSession(argv[2], argv[3]);
        }
        return Check(argv[2], argv[3]);
    } catch (const std::exception& e) {
        std::printf("%s\n", e.what());
        return 1;
    }
}
