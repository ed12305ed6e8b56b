// The saving side of the kill -9 rounds, over the store alone.
//   save_loop init NOTES HIVE   writes a full notes file (250 notes) and the first save
//   save_loop save NOTES HIVE   saves a note and a setting in a loop until killed
//   save_loop check NOTES HIVE  starts as the program does (saves cut short finished, leftovers
//                               of killed saves removed), then checks both files; prints what is
//                               wrong and exits 1
//   save_loop note NOTES SUBJECT  saves the subject of note 1 once; prints the notice of the
//                               write, if any, or the error and exits 1
// With RECOVERY in the environment, the store keeps the copies of writes in place there; with
// SLOW_IN_PLACE, a write in place goes in pieces of 4 KB with a pause after each, as on a slow
// disk, so that most kills cut it.
#include "store/FileIo.h"
#include "store/HiveLayout.h"
#include "store/IniFile.h"
#include "store/Registry.h"
#include "store/SysCalls.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// Both fields of one save carry its round, so that a mix of two saves shows.
std::string Subject(long round) {
    return "Subject " + std::to_string(round);
}

std::string Note(long round) {
    return "Note " + std::to_string(round) + " " + std::string(900 + round % 97, 'x');
}

store::HiveLocation Hive(const char* hive) {
    return {hive, std::filesystem::path(hive).parent_path() / "Quillet.desktop"};
}

// The other notes make the file large enough that a write done in place, rather than by a
// rename, is cut short by the kill.
const std::string kOtherNote(1000, 'y');
constexpr int kNotes = 250;

void Save(const char* notes, const char* hive, long round) {
    store::IniFile(notes).WriteStrings("1", {{"Subject", Subject(round)}, {"Note", Note(round)}});
    store::Registry reg(Hive(hive));
    reg.OpenKey(store::hivelayout::kSettingsKey, true);
    reg.WriteString(store::hivelayout::kUsers, "Anne" + std::to_string(round) + ";");
}

std::string OtherNotes() {
    std::string text;
    for (int id = 2; id <= kNotes; ++id) {
        text += "[" + std::to_string(id) + "]\r\nSubject=Other\r\nNote=" + kOtherNote + "\r\n";
    }
    return text;
}

void Init(const char* notes, const char* hive) {
    store::WriteFileAtomically(notes, "[1]\r\n" + OtherNotes(), store::WriteOptions{});
    Save(notes, hive, 0);
}

[[noreturn]] void SaveForever(const char* notes, const char* hive) {
    for (long round = 1;; ++round) {
        Save(notes, hive, round);
    }
}

// The temporary files in `folder` (their names begin with "."), or with `all` every file.
int Leftovers(const std::filesystem::path& folder, bool all = false) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        count += all || entry.path().filename().string().front() == '.' ? 1 : 0;
    }
    return count;
}

// What is wrong with the two files; empty when each holds one whole save.
std::string Problem(const char* notes, const char* hive) {
    try {
        const store::IniFile file(notes);
        const std::string subject = file.ReadString("1", "Subject", "");
        const std::string note = file.ReadString("1", "Note", "");
        const long round = std::strtol(subject.c_str() + std::strlen("Subject "), nullptr, 10);
        if (subject != Subject(round) || note != Note(round)) {
            return "Subject and Note come from different saves: \"" + subject + "\"";
        }
        // Every byte, the other notes' too, is that of the save of the round.
        if (store::ReadWholeFile(notes) !=
            "[1]\r\nSubject=" + subject + "\r\nNote=" + note + "\r\n" + OtherNotes()) {
            return "the other notes are cut off";
        }
        store::Registry reg(Hive(hive));
        reg.OpenKey(store::hivelayout::kSettingsKey, false);
        const std::string users = reg.ReadString(store::hivelayout::kUsers);
        if (!users.empty() && (users.rfind("Anne", 0) != 0 || users.back() != ';')) {
            return "the hive holds \"" + users + "\"";
        }
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// Prints how many leftovers (temporary files and copies of writes in place) the start dealt
// with, and 1 when a file was found cut before the start put it right, else 0.
int Check(const char* notes, const char* hive) {
    int copies = 0;
    if (std::filesystem::is_directory(store::RecoveryFolder())) {
        copies = Leftovers(store::RecoveryFolder(), true);
    }
    // Only a write in place can leave a file cut, and only until the start.
    const bool cut = copies > 0 && !Problem(notes, hive).empty();
    for (const std::string& message : store::RepairInterruptedWrites()) {
        std::printf("%s\n", message.c_str());
        return 1;
    }
    if (copies > 0 && Leftovers(store::RecoveryFolder(), true) > 0) {
        std::printf("copies of writes in place survive the start\n");
        return 1;
    }
    const int removed =
        copies + store::RemoveLeftoverTemporaries(notes) + store::RemoveLeftoverTemporaries(hive);
    if (const int left = Leftovers(std::filesystem::path(notes).parent_path())) {
        std::printf("%d temporary files survive the start\n", left);
        return 1;
    }
    if (const std::string problem = Problem(notes, hive); !problem.empty()) {
        std::printf("%s\n", problem.c_str());
        return 1;
    }
    std::printf("%d %d\n", removed, cut ? 1 : 0);
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr,
                     "usage: save_loop init|save|check NOTES HIVE, or note NOTES SUBJECT\n");
        return 2;
    }
    if (const char* recovery = std::getenv("RECOVERY")) {
        store::SetRecoveryFolder(recovery);
    }
    if (std::getenv("SLOW_IN_PLACE") != nullptr) {
        store::Sys().pwrite = [](int fd, const void* data, size_t size, off_t offset) {
            const timespec pause{0, 20000};
            nanosleep(&pause, nullptr);
            return ::pwrite(fd, data, std::min<size_t>(size, 4096), offset);
        };
    }
    try {
        if (std::strcmp(argv[1], "note") == 0) {
            const store::WriteResult result =
                store::IniFile(argv[2]).WriteStrings("1", {{"Subject", argv[3]}});
            std::printf("%s", result.notice.c_str());
            return 0;
        }
        if (std::strcmp(argv[1], "init") == 0) {
            Init(argv[2], argv[3]);
            return 0;
        }
        if (std::strcmp(argv[1], "save") == 0) {
            SaveForever(argv[2], argv[3]);
        }
        return Check(argv[2], argv[3]);
    } catch (const std::exception& e) {
        std::printf("%s\n", e.what());
        return 1;
    }
}
