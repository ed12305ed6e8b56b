// The merging side of the kill -9 rounds, over the store alone: another program (a sync
// program) changes the notes file and leaves conflict copies beside it, while a note session
// edits and merges, until killed.
//   merge_loop init NOTES DATA   writes a notes file of 50 notes
//   merge_loop run NOTES DATA    round after round: the other program changes a note, adds or
//                                removes one, takes away the notes kept twice, and now and then
//                                leaves a conflict copy with one more note changed; the session
//                                edits another note and saves it (a merge), then looks for copies
//   merge_loop check NOTES DATA  starts as the program does (leftovers of killed writes removed),
//                                then checks that the notes file is whole: its list readable,
//                                every listed note with its section and one write's fields, the
//                                first 50 notes all there, no section left unlisted, and every
//                                conflict copy made still beside the file or in the data folder;
//                                prints what is wrong and exits 1, else the number of notes
//   merge_loop serve NOTES DATA  a note session driven line by line from standard input, as
//                                the window drives it: "show ID", "subject TEXT", "body TEXT",
//                                "save", "add", "remove", "look" (the file and the copies);
//                                answers each with one line: "ok", the news, or the error
// DATA is the profile's data folder: backups/ and conflicts/, and the log of copies made.
#include "store/FileIo.h"
#include "store/IniFile.h"
#include "store/IniText.h"
#include "store/NoteMerge.h"
#include "store/NoteSession.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

constexpr int kNotes = 50;
const std::string kPadding(900, 'x');

// Both fields of a note carry the same tag, so that a note mixed from two writes shows.
std::string Subject(int id, const std::string& tag) {
    return "s" + std::to_string(id) + " " + tag;
}
std::string Body(int id, const std::string& tag) {
    return "b" + std::to_string(id) + " " + tag + " " + kPadding;
}

std::string CopyName(long round) {
    char device[8];
    std::snprintf(device, sizeof device, "%07ld", round % 10000000);
    return "notes.sync-conflict-20240601-140509-" + std::string(device) + ".ini";
}

std::filesystem::path Log(const std::filesystem::path& data) {
    return data / "copies-made";
}

void Init(const char* notes, const char* data) {
    store::NoteVersion version;
    for (int id = 1; id <= kNotes; ++id) {
        version.list.push_back(id);
        version.notes[id] = store::MergeNote{Subject(id, "t0"), "d", Body(id, "t0")};
    }
    store::WriteFileAtomically(notes, store::NotesFileText(version), store::WriteOptions{});
    std::filesystem::create_directories(data);
}

// The other program's round: one note changed, one added or removed, the notes kept twice taken
// away, all in one rename over the file.
void Outside(const std::filesystem::path& notes, long round) {
    store::IniFile file(notes);
    const std::string bytes = store::ReadWholeFile(notes).value_or("");
    const store::NoteVersion version = store::ReadNoteVersion(bytes);
    const std::string tag = "o" + std::to_string(round);
    const int changed = static_cast<int>(round % kNotes) + 1;
    const std::string section = std::to_string(changed);
    const std::string subject = Subject(changed, tag), body = Body(changed, tag);
    std::vector<store::IniFile::Change> changes = {{section, store::kSubjectKey, subject},
                                                   {section, store::kNoteKey, body}};
    const int added = 1000 + static_cast<int>(round % 7);
    std::string list;
    std::vector<std::string> gone;
    for (const std::int32_t id : version.list) {
        if (version.Note(id).subject.find("(other version)") != std::string::npos || id == added) {
            gone.push_back(std::to_string(id));
            continue;
        }
        list += std::to_string(id) + ";";
    }
    const std::string addedSection = std::to_string(added);
    const std::string addedSubject = Subject(added, tag), addedBody = Body(added, tag);
    if (!version.Lists(added)) {
        list += addedSection + ";";
        changes.push_back({addedSection, store::kSubjectKey, addedSubject});
        changes.push_back({addedSection, store::kDateKey, "d"});
        changes.push_back({addedSection, store::kNoteKey, addedBody});
    }
    for (const std::string& id : gone) {
        changes.push_back({id, std::nullopt, {}});
    }
    changes.push_back({store::kNotesSection, store::kNotesKey, list});
    file.WriteChanges(changes);
}

// A conflict copy as a sync program leaves it: the file with one more note changed. Logged once
// made, so that the check knows of every copy that exists.
void LeaveCopy(const std::filesystem::path& notes, const std::filesystem::path& data, long round) {
    const std::string name = CopyName(round);
    const int changed = static_cast<int>((round + 12) % kNotes) + 1;
    const std::string tag = "c" + std::to_string(round);
    store::IniFile copy(notes.parent_path() / name);
    const std::string bytes = store::ReadWholeFile(notes).value_or("");
    const std::string section = std::to_string(changed);
    store::WriteFileAtomically(
        notes.parent_path() / name,
        copy.ChangedBytes(bytes, {{section, store::kSubjectKey, Subject(changed, tag)},
                                  {section, store::kNoteKey, Body(changed, tag)}}),
        store::WriteOptions{});
    std::ofstream log(Log(data), std::ios::app);
    log << name << "\n";
}

[[noreturn]] void Run(const char* notes, const char* data) {
    store::NoteSession session;
    session.UseDataFolder(data, "Default");
    session.Open(notes, store::NotesEncoding::Windows1252);
    session.SeedIds(static_cast<std::uint32_t>(getpid()));
    auto now = store::NoteSession::Clock::now();
    for (long round = static_cast<long>(getpid()) * 1000;; ++round) {
        Outside(notes, round);
        if (round % 10 == 0) {
            LeaveCopy(notes, data, round);
        }
        const int edited = static_cast<int>((round + 25) % kNotes) + 1;
        const std::string tag = "h" + std::to_string(round);
        session.Show(edited);
        session.Edit(store::NoteField::Subject, Subject(edited, tag));
        session.Edit(store::NoteField::Body, Body(edited, tag));
        now += std::chrono::seconds(2);
        session.Save(store::SaveReason::Timer, now);
        session.CheckOutside(now, true);
        session.TakeOutsideNews();
    }
}

std::string Problem(const std::filesystem::path& notes, const std::filesystem::path& data,
                    int& count) {
    const std::optional<std::string> bytes = store::ReadWholeFile(notes);
    if (!bytes) {
        return "the notes file is gone";
    }
    store::VersionFlaws flaws;
    const store::NoteVersion version = store::ReadNoteVersion(*bytes, &flaws);
    if (flaws.badList || flaws.cutList || flaws.noList) {
        return "the list cannot be read";
    }
    if (!version.withoutSection.empty()) {
        return "note " + std::to_string(*version.withoutSection.begin()) + " has no section";
    }
    if (!version.unlisted.empty()) {
        return "the section " + std::to_string(*version.unlisted.begin()) + " is not listed";
    }
    for (const std::int32_t id : version.list) {
        std::string subject = version.Note(id).subject;
        const std::string& body = version.Note(id).body;
        const std::size_t mark = subject.find(" (other version)");
        if (mark != std::string::npos) {
            subject.erase(mark);
        }
        const std::size_t blank = subject.find(' ');
        if (blank == std::string::npos || subject[0] != 's' ||
            body != "b" + subject.substr(1, blank - 1) + " " + subject.substr(blank + 1) + " " +
                        kPadding) {
            return "note " + std::to_string(id) + " mixes two writes: \"" + subject + "\"";
        }
    }
    for (int id = 1; id <= kNotes; ++id) {
        if (!version.Lists(id)) {
            return "note " + std::to_string(id) + " is lost";
        }
    }
    std::ifstream log(Log(data));
    for (std::string name; std::getline(log, name);) {
        bool found = std::filesystem::exists(notes.parent_path() / name);
        for (const std::string suffix : {"", "-2", "-3", "-4"}) {
            found = found || std::filesystem::exists(data / "conflicts" / (name + suffix));
        }
        if (!found) {
            return "the conflict copy " + name + " is lost";
        }
    }
    count = static_cast<int>(version.list.size());
    return {};
}

int Check(const char* notes, const char* data) {
    store::RemoveLeftoverTemporaries(notes);
    // What the other program left of a copy it was writing is its own.
    const std::filesystem::path folder = std::filesystem::path(notes).parent_path();
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (store::ConflictCopyOf(std::string(store::FileNameOfTemporary(name)), "notes.ini")) {
            std::filesystem::remove(entry.path());
        }
    }
    int count = 0;
    const std::string problem = Problem(notes, data, count);
    if (!problem.empty()) {
        std::printf("%s\n", problem.c_str());
        return 1;
    }
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(notes).parent_path())) {
        if (entry.path().filename().string().front() == '.') {
            std::printf("the temporary file %s survives the start\n", entry.path().c_str());
            return 1;
        }
    }
    std::printf("%d\n", count);
    return 0;
}

// One line a command, one line an answer, so that a test can drive two sessions of two users
// on one shared file step by step.
int Serve(const char* notes, const char* data) {
    // As the program keeps them: a write in place (another user's file) copies it there first.
    store::SetRecoveryFolder(std::filesystem::path(data) / "recovery");
    store::NoteSession session;
    session.UseDataFolder(data, "Default");
    session.Open(notes, store::NotesEncoding::Windows1252);
    session.SeedIds(static_cast<std::uint32_t>(getpid()));
    const auto now = [] { return store::NoteSession::Clock::now(); };
    for (std::string line; std::getline(std::cin, line);) {
        const std::size_t blank = line.find(' ');
        const std::string command = line.substr(0, blank);
        const std::string text = blank == std::string::npos ? "" : line.substr(blank + 1);
        std::string answer = "ok";
        try {
            if (command == "show") {
                session.Show(std::stoi(text));
            } else if (command == "subject" || command == "body") {
                session.Edit(command == "subject" ? store::NoteField::Subject
                                                  : store::NoteField::Body,
                             text);
            } else if (command == "save") {
                const store::SaveOutcome saved = session.Save(store::SaveReason::SavePoint, now());
                answer = saved.saved ? "ok" : "not saved: " + saved.message;
            } else if (command == "add") {
                const store::AddOutcome added = session.Add(0, now());
                answer = added.kind == store::AddOutcome::Kind::Added ? std::to_string(added.id)
                                                                      : added.message;
            } else if (command == "remove") {
                answer = session.Remove().removed ? "ok" : "not removed";
            } else if (command == "look") {
                session.CheckOutside(now(), true);
            } else {
                answer = "unknown command " + command;
            }
        } catch (const std::exception& e) {
            answer = e.what();
        }
        // What the window would show of outside changes: the notes kept twice, a failure.
        const store::OutsideNews news = session.TakeOutsideNews();
        for (const store::OutsideNews::Twice& twice : news.keptTwice) {
            answer += " | twice: " + twice.subject + " / " + twice.other;
        }
        if (!news.failure.empty()) {
            answer += " | " + news.failure;
        }
        std::cout << answer << " | notes " << session.List().Count() << std::endl;
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: merge_loop init|run|check|serve NOTES DATA\n");
        return 2;
    }
    try {
        if (std::strcmp(argv[1], "init") == 0) {
            Init(argv[2], argv[3]);
            return 0;
        }
        if (std::strcmp(argv[1], "run") == 0) {
            Run(argv[2], argv[3]);
        }
        if (std::strcmp(argv[1], "serve") == 0) {
            return Serve(argv[2], argv[3]);
        }
        return Check(argv[2], argv[3]);
    } catch (const std::exception& e) {
        std::printf("%s\n", e.what());
        return 1;
    }
}
