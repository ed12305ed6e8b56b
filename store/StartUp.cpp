#include "store/StartUp.h"

#include "store/FileIo.h"
#include "store/HiveKey.h"
#include "store/HiveLayout.h"
#include "store/IniFile.h"

#include <array>
#include <ctime>
#include <exception>

namespace store {
namespace {

constexpr std::string_view kMakerKeyFailed =
    "Unable to create a new key in the registry. Try restarting Windows. / Je suis incapable de "
    "créer de nouvelles clefs dans la base de registre. Redémarrez Windows et réessayez.";
constexpr std::string_view kSettingsKeyFailed =
    "An error occured while trying to apply changes to the registry. Please try restarting "
    "Windows. / Un problème est survenu en tentant de modifier la base de registres. Redémarrez "
    "Windows et réessayez.";
constexpr std::string_view kAutorunFailed =
    "An error occured while writing to the registry: Quillet won't start with Winblows";
constexpr std::string_view kInternalError = "Internal error, closing!";
constexpr std::string_view kUnknownError = "Unknow error: Closing";

void End(MainView& view, std::string_view message = {}) {
    if (!message.empty()) {
        view.Tell(std::string(message));
    }
    view.EndProgram();
}

// LoadAtStartup decides the autostart entry; an unreadable one is written back as true and the
// entry left alone until the next start.
void UpdateAutorun(MainView& view, Registry& reg, const std::string& exePath) {
    bool loadAtStartup = false;
    try {
        const HiveKey settings(reg, hivelayout::kSettingsKey);
        loadAtStartup = settings->ReadBool(hivelayout::kLoadAtStartup);
    } catch (const StoreError&) {
        try {
            const HiveKey settings(reg, hivelayout::kSettingsKey);
            settings->WriteBool(hivelayout::kLoadAtStartup, true);
        } catch (const StoreError&) {
            // Nothing more to do: the next start tries again, as it would after a write-back.
        }
        return;
    }
    try {
        SetAutorun(reg, exePath, loadAtStartup);
    } catch (const StoreError&) {
        // A Run value that cannot be deleted stays without a word, as there is nothing to ask.
        if (loadAtStartup) {
            view.Tell(std::string(kAutorunFailed));
        }
    }
}

// The profile's name from SingleUser, else from the profile dialog; empty when the program ends.
std::string ChooseProfile(MainView& view, Registry& reg) {
    std::string name;
    try {
        const HiveKey settings(reg, hivelayout::kSettingsKey);
        name = settings->ReadString(hivelayout::kSingleUser);
    } catch (const StoreError&) {
        name.clear(); // unreadable: the dialog asks
    }
    view.SetProfileName(name);
    if (!name.empty()) {
        return name;
    }
    if (!view.AskProfile(reg) || view.ProgramEnding() || view.ProfileName().empty()) {
        view.EndProgram();
        return {};
    }
    return view.ProfileName();
}

void RestoreFont(MainView& view, const Registry& reg, FontTarget target) {
    static constexpr std::array<std::string_view, 3> kPrefixes = {
        hivelayout::kNoteFont, hivelayout::kSubjectFont, hivelayout::kListFont};
    int applied = 0;
    const FontValues values = ReadFontValues(reg, kPrefixes[static_cast<std::size_t>(target)],
                                             view.FontOf(target), applied);
    view.ApplyStoredFont(target, values, applied);
    // The row height follows the list's font only when the whole font could be read.
    if (target == FontTarget::List && applied == 7) {
        view.UpdateListRowHeight();
    }
}

void RestoreWindow(MainView& view, const Registry& reg) {
    const Geometry geometry = ReadGeometry(reg);
    view.ApplyGeometry(geometry);
    const int listWidth = view.ListPaneWidth();
    view.SetListWidth(listWidth > 0 ? listWidth : hivelayout::kDefaultListWidth);
    view.ApplyViewOptions(ReadViewOptions(reg));
    for (int i = 0; i < 6; ++i) {
        try {
            view.LoadNavBarImage(
                i, reg.ReadString(hivelayout::kNavBarImages[static_cast<std::size_t>(i)]));
        } catch (const StoreError&) {
            // A picture that cannot be restored leaves the built-in one, without a word.
        }
    }
    // A delay the options dialog would refuse (0 saves at every turn of the event loop, a
    // negative one never) counts as unreadable.
    int delay = hivelayout::kDefaultSaveDelai;
    try {
        delay = reg.ReadInteger(hivelayout::kSaveDelai);
    } catch (const StoreError&) {
        delay = hivelayout::kDefaultSaveDelai;
    }
    if (delay < hivelayout::kMinSaveDelai || delay > hivelayout::kMaxSaveDelai) {
        delay = hivelayout::kDefaultSaveDelai;
    }
    view.SetSaveDelay(delay);
    try {
        view.SetDontPromptRemoval(reg.ReadBool(hivelayout::kDontPromptRemoval));
    } catch (const StoreError&) {
        view.SetDontPromptRemoval(hivelayout::kDefaultDontPromptRemoval);
    }
    for (const FontTarget target : {FontTarget::Note, FontTarget::Subject, FontTarget::List}) {
        RestoreFont(view, reg, target);
    }
}

void TellLoadReport(MainView& view, const std::string& notesFile, const LoadReport& report) {
    if (report.leftOut > 0) {
        view.Tell("The notes file \"" + notesFile + "\" lists " + std::to_string(report.leftOut) +
                  " more notes than the " + std::to_string(NOTES_CAPACITY) +
                  " that Quillet holds; they were left out and will be dropped from the "
                  "list at the next addition or removal.");
    }
    if (report.duplicates > 0) {
        view.Tell("The notes file \"" + notesFile + "\" lists " +
                  std::to_string(report.duplicates) + " note(s) twice; each is shown once.");
    }
}

// The profile's settings and notes, each group guarded on its own; false when the program ends.
bool LoadProfile(MainView& view, Registry& reg, const std::string& profile, std::string& notesFile,
                 LoadReport& report, std::optional<std::int32_t>& startNote) {
    try {
        const HiveKey key(reg, hivelayout::ProfileKey(profile));
        notesFile = key->ReadString(hivelayout::kPath2Ini);
        if (notesFile.empty()) {
            End(view, kInternalError);
            return false;
        }
        view.SetNotesFile(notesFile);
        // A save killed part-way leaves its temporary copy; the lock says no save of ours is
        // under way now.
        RemoveLeftoverTemporaries(notesFile);
        report = view.Notes().Open(notesFile, ReadNotesEncoding(*key));
        view.FillNotesList();
        RestoreWindow(view, *key);
        startNote = ChooseStartNote(*key, view.Notes().List());
        view.SetProfileRestored();
    } catch (const std::exception&) {
        End(view, kUnknownError);
        return false;
    }
    return true;
}

// Why the window's values could not be written to the profile's key; nothing when they were.
std::optional<std::string> SaveWindowValues(MainView& view, Registry& reg,
                                            const std::string& profile) {
    try {
        const HiveKey key(reg, hivelayout::ProfileKey(profile));
        if (!key.Opened()) {
            return "The profile key of \"" + profile +
                   "\" does not exist: the window settings were not saved.";
        }
        WriteExitValues(*key, view.CurrentExitValues());
        return std::nullopt;
    } catch (const StoreError& e) {
        return std::string("The window settings were not saved: ") + e.what();
    }
}

} // namespace

FirstRunKeys CreateFirstRunKeys(Registry& reg) {
    try {
        if (!reg.KeyExists(hivelayout::kMakerKey)) {
            const HiveKey maker(reg, hivelayout::kMakerKey, true);
        }
    } catch (const StoreError&) {
        return FirstRunKeys::MakerKeyFailed;
    }
    try {
        if (!reg.KeyExists(hivelayout::kSettingsKey)) {
            const HiveKey settings(reg, hivelayout::kSettingsKey, true);
            settings->WriteFloat(hivelayout::kVersion, hivelayout::kVersionValue);
            settings->WriteBool(hivelayout::kLoadAtStartup, true);
        }
    } catch (const StoreError&) {
        return FirstRunKeys::SettingsKeyFailed;
    }
    return FirstRunKeys::Ready;
}

void RunStartUp(MainView& view, Registry& reg, const std::string& exePath) {
    view.SetCaption(std::string(kCaption));
    view.PrepareWindow();
    view.Notes().SeedIds(static_cast<std::uint32_t>(std::time(nullptr)));

    // A settings file that cannot be read is never written over: say which and why.
    try {
        reg.KeyExists(hivelayout::kMakerKey);
    } catch (const StoreError& e) {
        End(view, e.what());
        return;
    }
    switch (CreateFirstRunKeys(reg)) {
    case FirstRunKeys::MakerKeyFailed:
        End(view, kMakerKeyFailed);
        return;
    case FirstRunKeys::SettingsKeyFailed:
        End(view, kSettingsKeyFailed);
        return;
    case FirstRunKeys::Ready:
        break;
    }
    UpdateAutorun(view, reg, exePath);

    const std::string profile = ChooseProfile(view, reg);
    if (profile.empty()) {
        return;
    }
    view.SetCaption(std::string(kCaption) + " - " + profile);

    std::string notesFile;
    LoadReport report;
    std::optional<std::int32_t> startNote;
    if (!LoadProfile(view, reg, profile, notesFile, report, startNote)) {
        return;
    }
    if (startNote) {
        view.ShowNote(*startNote);
    } else {
        view.ShowNoNote();
    }
    view.AddTrayIcon();
    TellLoadReport(view, notesFile, report);
}

void RunExitSave(MainView& view, Registry& reg) {
    // A failed save has told the user; the exit goes on.
    view.SaveCurrentNoteAtExit();

    // After a start that failed, what the window shows is not the profile's: it must not be
    // written over the values that start-up never read. Without an active profile there is no
    // profile key, and the settings key itself must never take its place.
    const std::string profile = view.ProfileName();
    if (view.ProfileRestored() && !profile.empty()) {
        // Settings that cannot be written (a read-only or damaged hive) must not keep the user
        // from leaving: the notes are saved, and only the window's places are lost. Once the
        // program is ending no box can be shown, and the caller logs it.
        if (const auto failure = SaveWindowValues(view, reg, profile)) {
            if (view.ProgramEnding()) {
                throw StoreError(*failure);
            }
            view.Tell(*failure);
        }
    }
    if (view.ProgramEnding()) {
        return;
    }
    view.RemoveTrayIcon();
    view.EndProgram();
}

} // namespace store
