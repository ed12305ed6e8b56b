// The start-up sequence and the exit save over a recording view, on real hive and notes files.

#include "store/StartUp.h"

#include "TempDir.h"
#include "store/HiveKey.h"
#include "store/HiveLayout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace store;

namespace {

// Records what start-up and the exit save ask of the window, one line a call, and plays the
// window's part: a list pane as wide as asked, fonts that start from `base`.
class RecordingView : public MainView {
public:
    // Order matters here: some tests compare the whole list, others look at its last line or
    // search it.
    std::vector<std::string> calls;
    std::string profile;
    std::string notesFile;
    // Owned by the view, so assigning a new RecordingView also replaces the session, and no notes
    // carry over from an earlier run.
    std::unique_ptr<NoteSession> notes = std::make_unique<NoteSession>();
    // Set by EndProgram, and by tests directly to play a program that is already closing when the
    // exit save runs.
    bool ending = false;
    bool restored = false;
    // The profile dialog's answer: the name chosen, or nullopt for its close box.
    std::optional<std::string> dialogAnswer;
    // FontOf returns this for each target, so "MS Sans Serif 8" in a font line means that face and
    // size were not replaced by stored ones.
    FontValues base{"MS Sans Serif", 0xFF000008, 8};
    ExitValues exitValues;
    // Takes the width given to ApplyGeometry and hands it back through ListPaneWidth. This is how
    // a stored width of 0 reaches start-up again and leads to the "list width 277" line.
    int listPane = 0;

    // rfind with position 0 can match only at the start of a line, so this is a prefix test. A
    // short prefix covers longer lines too: "tray" also finds "tray gone".
    bool Called(const std::string& prefix) const {
        for (const std::string& call : calls) {
            if (call.rfind(prefix, 0) == 0) {
                return true;
            }
        }
        return false;
    }
    // Returns the told texts in order, without the eight characters of "message ".
    std::vector<std::string> Messages() const {
        std::vector<std::string> out;
        for (const std::string& call : calls) {
            if (call.rfind("message ", 0) == 0) {
                out.push_back(call.substr(8));
            }
        }
        return out;
    }

    void SetCaption(const std::string& caption) override { Log("caption " + caption); }
    void PrepareWindow() override { Log("prepare"); }
    void Tell(const std::string& text) override { Log("message " + text); }
    // Only raises the flag and returns, so the caller carries on. A test that finds "end" as the
    // last line thereby shows that the sequence stopped by itself.
    void EndProgram() override {
        ending = true;
        Log("end");
    }
    bool ProgramEnding() const override { return ending; }
    std::string ProfileName() const override { return profile; }
    // Not logged, like SetNotesFile and SetProfileRestored: these calls are missing from the
    // expected sequences, and tests look at the fields instead.
    void SetProfileName(const std::string& name) override { profile = name; }
    void SetNotesFile(const std::string& path) override { notesFile = path; }
    // Logs before it answers, so the question is visible even when the dialog is closed. Without
    // an answer the profile name stays as it was and the result is false.
    bool AskProfile(Registry&) override {
        Log("ask profile");
        if (dialogAnswer) {
            profile = *dialogAnswer;
        }
        return dialogAnswer.has_value();
    }
    NoteSession& Notes() override { return *notes; }
    // Counts the session's list at the moment of the call, so "fill 3" shows that the notes were
    // loaded before the list was filled.
    void FillNotesList() override { Log("fill " + std::to_string(notes->List().Count())); }
    void ApplyGeometry(const Geometry& g) override {
        std::ostringstream line;
        line << "geometry " << g.left << ',' << g.top << ' ' << g.width << 'x' << g.height
             << " list " << g.listWidth;
        Log(line.str());
        listPane = g.listWidth;
    }
    int ListPaneWidth() const override { return listPane; }
    void SetListWidth(int width) override { Log("list width " + std::to_string(width)); }
    // One letter per option in a fixed order, with a dash for off: "L-BNS" has everything on but
    // word wrap.
    void ApplyViewOptions(const ViewOptions& v) override {
        Log(std::string("view ") + (v.showList ? "L" : "-") + (v.wordWrap ? "W" : "-") +
            (v.showStatusBar ? "B" : "-") + (v.showNavBar ? "N" : "-") +
            (v.showSubject ? "S" : "-"));
    }
    // An empty path is refused without a log line, so only images the profile names appear. A path
    // that is not empty counts as loaded without being opened, which lets tests name pictures that
    // do not exist.
    bool LoadNavBarImage(int index, const std::string& path) override {
        if (!path.empty()) {
            Log("image " + std::to_string(index) + " " + path);
        }
        return !path.empty();
    }
    void SetSaveDelay(int ms) override { Log("delay " + std::to_string(ms)); }
    void SetDontPromptRemoval(bool dontPrompt) override {
        Log(std::string("dont prompt ") + (dontPrompt ? "on" : "off"));
    }
    FontValues FontOf(FontTarget) const override { return base; }
    // The target's numeric value indexes kNames, so the enum's order has to remain note, subject,
    // list. Color and the styles other than bold are left out of the line and are not checked
    // through it.
    void ApplyStoredFont(FontTarget target, const FontValues& v, int applied) override {
        static const char* const kNames[] = {"note", "subject", "list"};
        Log(std::string("font ") + kNames[static_cast<int>(target)] + " " + v.face + " " +
            std::to_string(v.size) + (v.bold ? " bold" : "") + " applied " +
            std::to_string(applied));
    }
    void UpdateListRowHeight() override { Log("row height"); }
    void SetProfileRestored() override { restored = true; }
    bool ProfileRestored() const override { return restored; }
    void ShowNote(std::int32_t id) override { Log("show " + std::to_string(id)); }
    void ShowNoNote() override { Log("show none"); }
    void AddTrayIcon() override { Log("tray"); }
    // Saves nothing and reports success, so the exit save goes on to the window's values.
    bool SaveCurrentNoteAtExit() override {
        Log("save note");
        return true;
    }
    ExitValues CurrentExitValues() const override { return exitValues; }
    void RemoveTrayIcon() override { Log("tray gone"); }

private:
    void Log(std::string line) { calls.push_back(std::move(line)); }
};

// The members are public because the prepare functions of the fatal cases reach them through a
// StartUpTest reference. Protected access from the derived test classes would not allow that.
class StartUpTest : public ::testing::Test {
public:
    HiveLocation Where() const {
        return {dir_ / "config" / "Quillet" / "registry.reg",
                dir_ / "config" / "autostart" / "Quillet.desktop"};
    }
    std::string NotesPath() const { return (dir_ / "notes.ini").string(); }

    // The settings key as a first start leaves it, the profile Anne in single-user mode with
    // the notes file, and `extra` writing into her profile key.
    void WriteProfile(const std::function<void(Registry&)>& extra = {},
                      bool loadAtStartup = false) {
        Registry reg(Where());
        {
            // The block ends this HiveKey before the profile key is opened on the same Registry.
            const HiveKey settings(reg, store::hivelayout::kSettingsKey, true);
            settings->WriteFloat(store::hivelayout::kVersion, 1.0);
            settings->WriteBool(store::hivelayout::kLoadAtStartup, loadAtStartup);
            settings->WriteString(store::hivelayout::kSingleUser, "Anne");
            settings->WriteString(store::hivelayout::kUsers, "Anne;");
        }
        const HiveKey key(reg, store::hivelayout::ProfileKey("Anne"), true);
        key->WriteString(store::hivelayout::kPath2Ini, NotesPath());
        // Calling an empty std::function throws, and the default argument is an empty one.
        if (extra) {
            extra(*key);
        }
    }
    // Only note 1 gets a section of its own; the other ids exist just in the list. The bytes are
    // plain ASCII, which the encoding test depends on.
    void WriteNotes(const std::string& list = "1;2;3;") {
        WriteBytes(dir_ / "notes.ini", "[Notes]\r\nNotes=" + list + "\r\n[1]\r\nSubject=One\r\n");
    }
    // Builds a new Registry for each run, so start-up sees only what the files hold. The view is
    // not reset: a test that runs twice has to replace view_ first, or the old calls stay in front
    // of the new ones.
    std::vector<std::string> Run() {
        Registry reg(Where());
        RunStartUp(view_, reg, "/opt/quillet/quillet");
        return view_.calls;
    }
    std::string HiveBytes() const { return ReadBytes(Where().hiveFile); }

    TempDir dir_;
    RecordingView view_;
};

TEST_F(StartUpTest, AFirstRunMakesTheKeysAndAsksForAProfile) {
    const std::vector<std::string> calls = Run();
    // No dialogAnswer is set, so the profile dialog counts as closed and the sequence ends right
    // after asking.
    const std::vector<std::string> expected = {"caption Quillet 1.0", "prepare", "ask profile",
                                               "end"};
    EXPECT_EQ(calls, expected);
    // A second Registry on the same files shows that the keys reached the disk and not just the
    // first object's memory.
    Registry reg(Where());
    EXPECT_TRUE(reg.KeyExists(store::hivelayout::kMakerKey));
    const HiveKey settings(reg, store::hivelayout::kSettingsKey);
    ASSERT_TRUE(settings.Opened());
    EXPECT_EQ(settings->ReadFloat(store::hivelayout::kVersion), 1.0);
    EXPECT_TRUE(settings->ReadBool(store::hivelayout::kLoadAtStartup));
    const HiveKey run(reg, store::hivelayout::kRunKey);
    // The quotes belong to the stored value; they keep a program path with spaces together as one
    // word of a command line.
    EXPECT_EQ(run->ReadString(store::hivelayout::kRunValue), "\"/opt/quillet/quillet\"");
    EXPECT_FALSE(view_.restored);
}

TEST_F(StartUpTest, TheProfileIsRestoredInTheSequencesOrder) {
    WriteProfile([](Registry& reg) {
        reg.WriteInteger(store::hivelayout::kTop, 100);
        reg.WriteInteger(store::hivelayout::kBottom, 600);
        reg.WriteInteger(store::hivelayout::kLeft, 50);
        reg.WriteInteger(store::hivelayout::kRight, 850);
        reg.WriteInteger(store::hivelayout::kListWidth, 0);
        for (auto name : {store::hivelayout::kShowList, store::hivelayout::kWordWrap,
                          store::hivelayout::kShowStatusBar, store::hivelayout::kShowNavBar,
                          store::hivelayout::kShowSubject}) {
            // On for all but word wrap, which gives "view L-BNS" below.
            reg.WriteBool(name, name != store::hivelayout::kWordWrap);
        }
        reg.WriteString(store::hivelayout::kNavBarImages[2], "/pictures/next.bmp");
        reg.WriteInteger(store::hivelayout::kSaveDelai, 1234);
        reg.WriteBool(store::hivelayout::kDontPromptRemoval, true);
        WriteFontValues(reg, store::hivelayout::kListFont,
                        FontValues{"DejaVu Serif", 0x0000FF, 12, true});
        reg.WriteString(store::hivelayout::kLast, "2");
    });
    WriteNotes();
    // The size comes from the stored edges: 850 - 50 = 800 wide and 600 - 100 = 500 high. A list
    // width of 0 does not spoil the group; it is applied first and corrected by a separate call.
    // The row height follows only because a list font is stored.
    const std::vector<std::string> expected = {
        "caption Quillet 1.0",
        "prepare",
        "caption Quillet 1.0 - Anne",
        "fill 3",
        "geometry 50,100 800x500 list 0",
        "list width 277", // ListWidth 0 is shown at 277
        "view L-BNS",
        "image 2 /pictures/next.bmp",
        "delay 1234",
        "dont prompt on",
        "font note MS Sans Serif 8 applied 1", // an absent face reads as empty, and leaves it
        "font subject MS Sans Serif 8 applied 1",
        "font list DejaVu Serif 12 bold applied 7",
        "row height",
        "show 2",
        "tray",
    };
    EXPECT_EQ(Run(), expected);
    EXPECT_EQ(view_.notesFile, NotesPath());
    EXPECT_EQ(view_.profile, "Anne");
    EXPECT_TRUE(view_.restored);
}

// The profile's choice of encoding reaches the notes for a file of ASCII only, which cannot say
// its own; a profile without one keeps Windows-1252.
TEST_F(StartUpTest, TheProfilesEncodingIsTheUndecidedFilesEncoding) {
    WriteNotes();
    // The pass without a choice has to come first. WriteProfile adds to the existing hive and
    // removes nothing, so a UTF-8 value written earlier would still be there.
    for (const bool chosen : {false, true}) {
        WriteProfile([chosen](Registry& reg) {
            if (chosen) {
                WriteNotesEncoding(reg, NotesEncoding::Utf8);
            }
        });
        RecordingView view;
        Registry reg(Where());
        RunStartUp(view, reg, "/opt/quillet/quillet");
        EXPECT_EQ(view.Notes().Encoding(),
                  chosen ? NotesEncoding::Utf8 : NotesEncoding::Windows1252);
    }
}

// Each group falls back on its own when one of its values is missing or of the wrong kind.
TEST_F(StartUpTest, EachGroupFallsBackAlone) {
    struct Case {
        const char* name;
        std::function<void(Registry&)> write;
        const char* expected; // a line that must be among the calls
    };
    const Case cases[] = {
        {"geometry: one value missing",
         [](Registry& r) { r.WriteInteger(store::hivelayout::kTop, 100); },
         "geometry 10,10 697x461 list 277"},
        {"geometry: out of range",
         [](Registry& r) {
             // All five values are present and of the right kind, so only the range check can
             // refuse them: 2147483647 + 2147483648 = 4294967295 is too high for an int.
             r.WriteInteger(store::hivelayout::kTop, -2147483647 - 1);
             r.WriteInteger(store::hivelayout::kBottom, 2147483647);
             r.WriteInteger(store::hivelayout::kLeft, 0);
             r.WriteInteger(store::hivelayout::kRight, 10);
             r.WriteInteger(store::hivelayout::kListWidth, 10);
         },
         "geometry 10,10 697x461 list 277"},
        {"view: one of another kind",
         [](Registry& r) {
             for (auto name : {store::hivelayout::kShowList, store::hivelayout::kWordWrap,
                               store::hivelayout::kShowStatusBar, store::hivelayout::kShowNavBar}) {
                 r.WriteBool(name, false);
             }
             // The four options stored as false are readable, yet the expected line has all five
             // on, because the group is dropped as a whole.
             r.WriteString(store::hivelayout::kShowSubject, "no");
         },
         "view LWBNS"},
        {"delay of another kind",
         [](Registry& r) { r.WriteString(store::hivelayout::kSaveDelai, "100"); }, "delay 5000"},
        {"delay 0", [](Registry& r) { r.WriteInteger(store::hivelayout::kSaveDelai, 0); },
         "delay 5000"},
        {"delay -1", [](Registry& r) { r.WriteInteger(store::hivelayout::kSaveDelai, -1); },
         "delay 5000"},
        {"delay above the dialog's range",
         [](Registry& r) { r.WriteInteger(store::hivelayout::kSaveDelai, 10001); }, "delay 5000"},
        {"delay at the top of the range",
         [](Registry& r) { r.WriteInteger(store::hivelayout::kSaveDelai, 10000); }, "delay 10000"},
        {"delay at the bottom of the range",
         [](Registry& r) { r.WriteInteger(store::hivelayout::kSaveDelai, 1); }, "delay 1"},
        {"prompt missing", [](Registry&) {}, "dont prompt off"},
        {"font: the third value of another kind",
         [](Registry& r) {
             // Face and color are applied and the text in place of the size stops the read, so the
             // base's 8 remains. The names are written out here, so the case also fails if the
             // stored names change.
             r.WriteString("NoteFontFace", "DejaVu Serif");
             r.WriteInteger("NoteFontColor", 255);
             r.WriteString("NoteFontSize", "12");
         },
         "font note DejaVu Serif 8 applied 2"},
        {"last: not a number", [](Registry& r) { r.WriteString(store::hivelayout::kLast, "x"); },
         "show 1"},
        {"last: not listed", [](Registry& r) { r.WriteString(store::hivelayout::kLast, "77"); },
         "show 1"},
        {"last: a dword", [](Registry& r) { r.WriteInteger(store::hivelayout::kLast, 2); },
         "show 1"},
    };
    for (const Case& c : cases) {
        // Values left by the previous case would otherwise complete or spoil the group under test,
        // since WriteProfile only adds to a hive.
        std::filesystem::remove_all(Where().hiveFile.parent_path());
        view_ = RecordingView{};
        WriteProfile(c.write);
        WriteNotes();
        const std::vector<std::string> calls = Run();
        EXPECT_NE(std::find(calls.begin(), calls.end(), c.expected), calls.end()) << c.name;
        EXPECT_FALSE(view_.Called("list width 0")) << c.name;
        EXPECT_TRUE(view_.Messages().empty()) << c.name;
        // None of the cases stores a list font, so the row height has no reason to change.
        EXPECT_FALSE(view_.Called("row height")) << c.name;
    }
}

TEST_F(StartUpTest, EachFatalPathTellsAndEndsAndWritesNothing) {
    struct Case {
        const char* name;
        std::function<void(StartUpTest&)> prepare;
        const char* message; // "" for none
    };
    const Case cases[] = {
        {"empty Path2Ini",
         [](StartUpTest& t) {
             t.WriteProfile([](Registry& r) { r.WriteString(store::hivelayout::kPath2Ini, ""); });
         },
         "Internal error, closing!"},
        {"no profile key",
         [](StartUpTest& t) {
             t.WriteProfile();
             // The temporary Registry lives only for this statement, so it is gone before start-up
             // opens the hive.
             Registry(t.Where()).DeleteKey(store::hivelayout::ProfileKey("Anne"));
         },
         "Internal error, closing!"},
        {"Path2Ini of another kind",
         [](StartUpTest& t) {
             t.WriteProfile([](Registry& r) { r.WriteInteger(store::hivelayout::kPath2Ini, 5); });
         },
         "Unknow error: Closing"},
        {"a list item that is no number",
         [](StartUpTest& t) {
             t.WriteProfile();
             t.WriteNotes("1;x;");
         },
         "Unknow error: Closing"},
        {"the profile dialog closed",
         [](StartUpTest& t) {
             t.WriteProfile();
             Registry reg(t.Where());
             const HiveKey settings(reg, store::hivelayout::kSettingsKey);
             // Without a single-user name start-up asks for a profile, and the view answers as if
             // the dialog were closed. This is a choice of the user, so no message is expected.
             settings->DeleteValue(store::hivelayout::kSingleUser);
         },
         ""},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(Where().hiveFile.parent_path());
        view_ = RecordingView{};
        c.prepare(*this);
        // Taken after the case has prepared its files, so any difference later comes from start-up
        // or the exit save. WriteProfile has already stored the version and kLoadAtStartup, which
        // a first start would write itself.
        const std::string before = HiveBytes();
        const std::vector<std::string> calls = Run();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back(), "end") << c.name;
        const std::vector<std::string> messages = view_.Messages();
        // Tests the first character, which is the terminating zero for an empty message.
        if (*c.message) {
            EXPECT_EQ(messages, std::vector<std::string>{c.message}) << c.name;
        } else {
            EXPECT_TRUE(messages.empty()) << c.name;
        }
        EXPECT_FALSE(view_.Called("tray")) << c.name;
        // The exit save after a failed start writes nothing.
        Registry reg(Where());
        // Uses the same view, whose ending flag the failed start has raised and whose profile was
        // not restored.
        RunExitSave(view_, reg);
        EXPECT_EQ(HiveBytes(), before) << c.name;
        EXPECT_FALSE(view_.Called("tray gone")) << c.name; // the program was ending already
    }
}

TEST_F(StartUpTest, AHiveThatCannotBeReadIsNamedAndKept) {
    std::filesystem::create_directories(Where().hiveFile.parent_path());
    WriteBytes(Where().hiveFile, "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\n");
    const std::vector<std::string> calls = Run();
    // Stops the test unless there is exactly one message, because the next lines index the first.
    ASSERT_EQ(view_.Messages().size(), 1U);
    EXPECT_NE(view_.Messages()[0].find(Where().hiveFile.string()), std::string::npos);
    EXPECT_NE(view_.Messages()[0].find("line 3"), std::string::npos);
    EXPECT_EQ(calls.back(), "end");
    EXPECT_EQ(HiveBytes(), "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\n");
}

TEST_F(StartUpTest, KeysThatCannotBeMadeEndTheProgramWithTheirMessage) {
    // The first hive has only its header, so the maker key already fails. The second contains that
    // key, which lets start-up get one step further and fail at the settings key.
    const struct {
        const char* name;
        const char* hive;
        const char* message;
    } cases[] = {
        {"no maker key", "REGEDIT4\n\n",
         "Unable to create a new key in the registry. Try restarting Windows. / Je suis "
         "incapable de créer de nouvelles clefs dans la base de registre. Redémarrez Windows et "
         "réessayez."},
        {"no settings key", "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Velmarsh]\n\n",
         "An error occured while trying to apply changes to the registry. Please try restarting "
         "Windows. / Un problème est survenu en tentant de modifier la base de registres. "
         "Redémarrez Windows et réessayez."},
    };
    for (const auto& c : cases) {
        // A hive made read-only by its owner cannot take the keys.
        std::filesystem::remove_all(Where().hiveFile.parent_path());
        std::filesystem::create_directories(Where().hiveFile.parent_path());
        WriteBytes(Where().hiveFile, c.hive);
        // Replaces all permission bits with read for the owner. The next pass can still delete the
        // file, since on POSIX systems deletion depends on the directory's permissions.
        std::filesystem::permissions(Where().hiveFile, std::filesystem::perms::owner_read);
        view_ = RecordingView{};
        Run();
        EXPECT_EQ(view_.Messages(), std::vector<std::string>{c.message}) << c.name;
        EXPECT_TRUE(view_.ending) << c.name;
        EXPECT_FALSE(view_.Called("ask profile")) << c.name;
        EXPECT_EQ(HiveBytes(), c.hive) << c.name;
    }
}

TEST_F(StartUpTest, TheAutostartEntryFollowsLoadAtStartup) {
    WriteProfile({}, true);
    WriteNotes();
    Run();
    // Stays open across the following runs, each of which has its own Registry. The test therefore
    // relies on both objects seeing what the other has written to the hive.
    Registry reg(Where());
    EXPECT_TRUE(std::filesystem::exists(Where().autostartFile));

    // Off: the entry goes.
    {
        const HiveKey settings(reg, store::hivelayout::kSettingsKey);
        settings->WriteBool(store::hivelayout::kLoadAtStartup, false);
    }
    view_ = RecordingView{};
    Run();
    EXPECT_FALSE(std::filesystem::exists(Where().autostartFile));

    // Unreadable: written back as true, and the entry left alone until the next start.
    {
        const HiveKey settings(reg, store::hivelayout::kSettingsKey);
        settings->DeleteValue(store::hivelayout::kLoadAtStartup);
    }
    view_ = RecordingView{};
    Run();
    // The value was unreadable when this start looked at it, so the entry removed by the previous
    // run stays away although the value is now true. The next run finds true and creates it.
    EXPECT_FALSE(std::filesystem::exists(Where().autostartFile));
    {
        const HiveKey settings(reg, store::hivelayout::kSettingsKey);
        EXPECT_TRUE(settings->ReadBool(store::hivelayout::kLoadAtStartup));
    }
    view_ = RecordingView{};
    Run();
    EXPECT_TRUE(std::filesystem::exists(Where().autostartFile));
}

// What the exit save writes, the next start restores, value for value.
TEST_F(StartUpTest, TheExitSaveRoundTripsThroughTheNextStart) {
    WriteProfile();
    WriteNotes();
    Run();
    // The note id comes first, then left, top, width, height, list width and the view options. The
    // next start must show them as "show 3", "geometry 40,60 640x480 list 222" and "view -W-N-".
    view_.exitValues = {3, 40, 60, 640, 480, 222, ViewOptions{false, true, false, true, false}};
    {
        Registry reg(Where());
        RunExitSave(view_, reg);
    }
    EXPECT_TRUE(view_.Called("save note"));
    EXPECT_EQ(view_.calls.back(), "end");
    EXPECT_TRUE(view_.Called("tray gone"));

    // A new view forgets the exit values, so the lines found below can come only from the hive.
    view_ = RecordingView{};
    const std::vector<std::string> calls = Run();
    for (const char* expected :
         {"geometry 40,60 640x480 list 222", "list width 222", "view -W-N-", "show 3"}) {
        EXPECT_NE(std::find(calls.begin(), calls.end(), expected), calls.end()) << expected;
    }
    // A second run of the exit save, as the window's end makes it, writes the same bytes.
    view_.exitValues = {3, 40, 60, 640, 480, 222, ViewOptions{false, true, false, true, false}};
    Registry reg(Where());
    RunExitSave(view_, reg);
    const std::string once = HiveBytes();
    // The first exit save has already ended the program; the flag is set here so that the second
    // call plainly runs in that state.
    view_.ending = true;
    RunExitSave(view_, reg);
    EXPECT_EQ(HiveBytes(), once);
}

// A hive that cannot take the window's values is not written, and the user is told and let go:
// a deleted profile key is never made anew, a read-only hive is never replaced.
TEST_F(StartUpTest, AnExitSaveThatCannotWriteTellsAndEndsWithoutWriting) {
    // The two cases fail at different points: one has a writable hive without the profile key, the
    // other has the key in a file that refuses the write.
    const struct {
        const char* name;
        std::function<void()> spoil;
        const char* told;
    } cases[] = {
        {"profile key deleted",
         [this] { Registry(Where()).DeleteKey(store::hivelayout::ProfileKey("Anne")); },
         "The profile key of \"Anne\" does not exist: the window settings were not saved."},
        {"read-only hive",
         [this] {
             std::filesystem::permissions(Where().hiveFile, std::filesystem::perms::owner_read);
         },
         "The window settings were not saved: Cannot write the file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the hive goes, so WriteProfile starts from nothing. On the first pass there is no
        // file yet, and remove then just returns false.
        std::filesystem::remove(Where().hiveFile);
        WriteProfile();
        WriteNotes();
        Run();
        c.spoil();
        const std::string before = HiveBytes();
        // Drops the start-up's lines, so the message and the final "end" must come from the exit
        // save.
        view_.calls.clear();
        Registry reg(Where());
        EXPECT_NO_THROW(RunExitSave(view_, reg));
        EXPECT_TRUE(view_.Called(std::string("message ") + c.told));
        EXPECT_EQ(view_.calls.back(), "end");
        EXPECT_EQ(HiveBytes(), before);
        // Once the program is ending no box can be shown: the failure goes to the caller.
        view_.ending = true;
        EXPECT_THROW(RunExitSave(view_, reg), StoreError);
        // view_ is kept for the next case, which would otherwise start with a program that is
        // already ending.
        view_.ending = false;
        // Undoes the read-only case, so the hive can be written again whatever order the cases
        // have.
        std::filesystem::permissions(Where().hiveFile, std::filesystem::perms::owner_all);
    }
}

TEST(StartUpRects, AWindowLargerThanTheScreenIsFittedToIt) {
    // With 2 and 26 kept for the frame, the largest window is 1280 - 2 = 1278 by 774 - 26 = 748.
    // Only size decides here: a window within these limits keeps even a position off the area,
    // while one pixel more, 1279, shrinks it and moves it in.
    const WindowRect area{0, 26, 1280, 774};
    const struct {
        const char* name;
        WindowRect wanted, fitted;
    } cases[] = {
        {"fits: kept", {10, 10, 697, 461}, {10, 10, 697, 461}},
        {"fits, off the area: kept", {-400, 900, 697, 461}, {-400, 900, 697, 461}},
        {"too wide and too high", {10, 10, 2500, 3000}, {0, 26, 1278, 748}},
        {"too high, moved up", {300, 500, 600, 760}, {300, 26, 600, 748}},
        {"as wide as the area with its frame", {0, 30, 1278, 400}, {0, 30, 1278, 400}},
        {"a pixel too wide, moved in", {100, 30, 1279, 400}, {0, 30, 1278, 400}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FitToArea(c.wanted, area, 2, 26), c.fitted) << c.name;
    }
    // An area without size gives no limits to fit to, so the wanted rectangle comes back
    // unchanged.
    EXPECT_EQ(FitToArea({10, 10, 2500, 3000}, {}, 2, 26), (WindowRect{10, 10, 2500, 3000}));
}

TEST(StartUpRects, WhatTheUserDidNotChangeIsSavedAsStored) {
    // The stored rectangle was too large and was shown as applied. Saving the shrunk one for an
    // untouched window would lose the user's larger size for good.
    const WindowRect stored{10, 10, 2500, 3000};
    const WindowRect applied{0, 26, 1278, 748};
    EXPECT_EQ(RectToSave(stored, applied, applied), stored);
    // Left, top and width each differ from the applied rectangle by one pixel, which still counts
    // as unchanged.
    EXPECT_EQ(RectToSave(stored, applied, WindowRect{-1, 25, 1279, 748}), stored); // half pixels
    // A changed position alone is enough to save the current rectangle whole, including the shrunk
    // size; the stored 2500 by 3000 is then given up.
    const WindowRect moved{200, 26, 1278, 748};
    EXPECT_EQ(RectToSave(stored, applied, moved), moved);
    const WindowRect resized{0, 26, 800, 600};
    EXPECT_EQ(RectToSave(stored, applied, resized), resized);
}

} // namespace
