/*
 * Checks how typed settings are read from an open registry key, and what they fall back to when
 * values are missing, of the wrong kind or out of range. The fixture keeps one profile key open on
 * a Registry over a temporary directory, and both the raw writes and the functions under test work
 * on that open key. Geometry and view options are taken or replaced as whole groups, while a font
 * is read value by value up to the first failure. The tests outside the fixture pass plain
 * numbers, texts or rectangles to calculations that need no registry.
 */
#include "store/Settings.h"

#include "TempDir.h"
#include "store/HiveLayout.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace store;

namespace {

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        reg_ = std::make_unique<Registry>(HiveLocation{dir_ / "Quillet" / "registry.reg",
                                                       dir_ / "autostart" / "Quillet.desktop"});
        // The true creates the key, since a new directory holds no hive yet. The key then stays
        // open for the test body, which is skipped if this assertion fails.
        ASSERT_TRUE(reg_->OpenKey(store::hivelayout::ProfileKey("Anne"), true));
    }
    // Edges are stored, not sizes: the reader gets height 520 - 20 = 500 and width 830 - 30 = 800.
    // A second call overwrites all five values and so repairs a group that a test has spoilt.
    void WriteGeometry() {
        reg_->WriteInteger(store::hivelayout::kTop, 20);
        reg_->WriteInteger(store::hivelayout::kBottom, 520);
        reg_->WriteInteger(store::hivelayout::kLeft, 30);
        reg_->WriteInteger(store::hivelayout::kRight, 830);
        reg_->WriteInteger(store::hivelayout::kListWidth, 200);
    }
    void WriteView(bool value) {
        for (const auto name : {store::hivelayout::kShowList, store::hivelayout::kWordWrap,
                                store::hivelayout::kShowStatusBar, store::hivelayout::kShowNavBar,
                                store::hivelayout::kShowSubject}) {
            reg_->WriteBool(name, value);
        }
    }

    // Must stay declared before reg_: members are destroyed in reverse order, so the registry is
    // gone before the directory that holds its files.
    TempDir dir_;
    std::unique_ptr<Registry> reg_;
};

// None of these defaults equals what WriteGeometry leads to (20, 30, 800, 500, 200), so a single
// stored value slipping into the fallback fails the check.
void ExpectDefaultGeometry(const Geometry& g) {
    EXPECT_EQ(g.top, 10);
    EXPECT_EQ(g.left, 10);
    EXPECT_EQ(g.width, 697);
    EXPECT_EQ(g.height, 461);
    EXPECT_EQ(g.listWidth, 277);
}

} // namespace

TEST_F(SettingsTest, GeometryIsReadAsAGroup) {
    WriteGeometry();
    const Geometry g = ReadGeometry(*reg_);
    EXPECT_EQ(g.top, 20);
    EXPECT_EQ(g.height, 500);
    EXPECT_EQ(g.left, 30);
    EXPECT_EQ(g.width, 800);
    EXPECT_EQ(g.listWidth, 200);

    reg_->WriteString(store::hivelayout::kRight,
                      "830"); // one value of the wrong kind spoils the group
    ExpectDefaultGeometry(ReadGeometry(*reg_));
    WriteGeometry();
    reg_->DeleteValue(store::hivelayout::kListWidth);
    ExpectDefaultGeometry(ReadGeometry(*reg_));
    WriteGeometry();
    // Both edges are valid integers, but their difference, 2147483647 + 2147483647 = 4294967294,
    // does not fit in an int. Such a height has to give the defaults, not a wrapped number.
    reg_->WriteInteger(store::hivelayout::kBottom, 2147483647);
    reg_->WriteInteger(store::hivelayout::kTop, -2147483647);
    ExpectDefaultGeometry(ReadGeometry(*reg_));
    reg_->CloseKey();
    ExpectDefaultGeometry(ReadGeometry(*reg_));
}

TEST_F(SettingsTest, ViewOptionsAreReadAsAGroup) {
    WriteView(false);
    const ViewOptions off = ReadViewOptions(*reg_);
    EXPECT_FALSE(off.showList || off.wordWrap || off.showStatusBar || off.showNavBar ||
                 off.showSubject);
    reg_->WriteInteger(store::hivelayout::kShowList, 5); // any non-zero number is true
    EXPECT_TRUE(ReadViewOptions(*reg_).showList);
    // The four values left are still readable, three as false and kShowList as 5. All options
    // nevertheless come back true, because one missing value discards the group.
    reg_->DeleteValue(store::hivelayout::kShowSubject);
    const ViewOptions fallback = ReadViewOptions(*reg_);
    EXPECT_TRUE(fallback.showList && fallback.wordWrap && fallback.showStatusBar &&
                fallback.showNavBar && fallback.showSubject);
}

TEST_F(SettingsTest, FontValuesStopAtTheFirstThatCannotBeRead) {
    const FontValues base{
        "MS Sans Serif", store::hivelayout::kWindowTextColor, 8, true, false, false, false};
    // No read can report -1 values applied, so the check below also shows that the call sets the
    // count.
    int applied = -1;
    FontValues font = ReadFontValues(*reg_, store::hivelayout::kNoteFont, base, applied);
    EXPECT_EQ(applied, 1); // an absent face reads as empty text and keeps the face
    EXPECT_EQ(font.face, "MS Sans Serif");
    EXPECT_EQ(font.color, store::hivelayout::kWindowTextColor);

    const FontValues stored{"DejaVu Serif", 0x00FF0000, 12, false, true, false, true};
    WriteFontValues(*reg_, store::hivelayout::kNoteFont, stored);
    font = ReadFontValues(*reg_, store::hivelayout::kNoteFont, base, applied);
    EXPECT_EQ(applied, 7);
    EXPECT_EQ(font.face, "DejaVu Serif");
    EXPECT_EQ(font.color, 0x00FF0000U);
    EXPECT_EQ(font.size, 12);
    EXPECT_TRUE(font.bold); // styles are only added to the base
    EXPECT_TRUE(font.italic);
    EXPECT_FALSE(font.underline);
    EXPECT_TRUE(font.strikeout);

    // Text in place of the number stops the read after face and color, hence 2. The size stays at
    // the base's 8, and the italic stored behind it is not reached.
    reg_->WriteString(store::hivelayout::FontValues(store::hivelayout::kNoteFont).size, "12");
    font = ReadFontValues(*reg_, store::hivelayout::kNoteFont, base, applied);
    EXPECT_EQ(applied, 2);
    EXPECT_EQ(font.face, "DejaVu Serif");
    EXPECT_EQ(font.color, 0x00FF0000U);
    EXPECT_EQ(font.size, 8);
    EXPECT_FALSE(font.italic);

    WriteFontValues(*reg_, store::hivelayout::kListFont,
                    {"", store::hivelayout::kWindowTextColor, 9, false, false, true, false});
    font = ReadFontValues(*reg_, store::hivelayout::kListFont, base, applied);
    EXPECT_EQ(applied, 7);
    EXPECT_EQ(font.face, "MS Sans Serif"); // an empty face leaves the face unchanged
    EXPECT_EQ(font.color, store::hivelayout::kWindowTextColor);
    EXPECT_TRUE(font.underline);
}

// The expected rows for a negative height are one and a half times its magnitude, rounded down:
// -11 gives 16.5, so 16. Zero and positive heights come back unchanged.
TEST(RowHeight, FollowsTheFontHeight) {
    const std::pair<int, int> cases[] = {{-11, 16}, {-13, 19}, {-16, 24}, {-8, 12},
                                         {14, 14},  {0, 0},    {-1, 1}};
    for (const auto& [height, rows] : cases) {
        EXPECT_EQ(RowHeightForFontHeight(height), rows) << height;
    }
    // This is the lowest int, whose magnitude has no int of its own, so plain negation would
    // overflow.
    EXPECT_GT(RowHeightForFontHeight(-2147483647 - 1), 0);
    // A point is 1/72 inch, so 8 points at 96 dots per inch are 8 * 96 / 72 = 10.67, rounded to 11
    // and given as negative. In the same way 0.375 points make exactly 0.5, which rounds to 1.
    EXPECT_EQ(FontHeightForPoints(8, 96), -11);
    EXPECT_EQ(FontHeightForPoints(10, 96), -13);
    EXPECT_EQ(FontHeightForPoints(12, 96), -16);
    EXPECT_EQ(FontHeightForPoints(8, 144), -16);
    // Halves round away from zero; what no font can be stays within bounds.
    EXPECT_EQ(FontHeightForPoints(0.375, 96), -1);
    EXPECT_EQ(FontHeightForPoints(-0.375, 96), 1);
    EXPECT_EQ(FontHeightForPoints(1.125, 96), -2);
    EXPECT_EQ(FontHeightForPoints(1e300, 96), -(1 << 20));
    EXPECT_EQ(FontHeightForPoints(std::nan(""), 96), 0);
}

TEST_F(SettingsTest, TheStartNoteIsLastWhenListedElseTheFirst) {
    NoteList list;
    EXPECT_EQ(ChooseStartNote(*reg_, list), std::nullopt);
    list.FNoteIds = {{5, 731, 905}};
    list.FLastIndex = 2;
    EXPECT_EQ(ChooseStartNote(*reg_, list), 5); // Last absent
    reg_->WriteString(store::hivelayout::kLast, "731");
    EXPECT_EQ(ChooseStartNote(*reg_, list), 731);
    // A valid number, but not one of the listed ids, so the first id is used just as for text that
    // is no number.
    reg_->WriteString(store::hivelayout::kLast, "12");
    EXPECT_EQ(ChooseStartNote(*reg_, list), 5);
    reg_->WriteString(store::hivelayout::kLast, "abc");
    EXPECT_EQ(ChooseStartNote(*reg_, list), 5);
    reg_->WriteInteger(store::hivelayout::kLast, 731); // a DWORD Last counts as unreadable
    EXPECT_EQ(ChooseStartNote(*reg_, list), 5);
}

// Only a profile that chose UTF-8 has it for a file whose bytes do not decide: one made by an
// earlier version, or a value spoilt by hand, keeps Windows-1252.
TEST_F(SettingsTest, TheNotesEncodingIsUtf8OnlyWhereItWasChosen) {
    EXPECT_EQ(ReadNotesEncoding(*reg_), NotesEncoding::Windows1252);
    WriteNotesEncoding(*reg_, NotesEncoding::Utf8);
    EXPECT_EQ(reg_->ReadString(store::hivelayout::kNotesEncoding), "UTF-8");
    EXPECT_EQ(ReadNotesEncoding(*reg_), NotesEncoding::Utf8);
    WriteNotesEncoding(*reg_, NotesEncoding::Windows1252);
    EXPECT_EQ(reg_->ReadString(store::hivelayout::kNotesEncoding), "Windows-1252");
    EXPECT_EQ(ReadNotesEncoding(*reg_), NotesEncoding::Windows1252);
    for (const char* spoilt : {"utf8", "UTF-16", ""}) {
        reg_->WriteString(store::hivelayout::kNotesEncoding, spoilt);
        EXPECT_EQ(ReadNotesEncoding(*reg_), NotesEncoding::Windows1252) << spoilt;
    }
    reg_->WriteInteger(store::hivelayout::kNotesEncoding, 1);
    EXPECT_EQ(ReadNotesEncoding(*reg_), NotesEncoding::Windows1252);
}

TEST(SaveDelay, AcceptsOneToTenThousand) {
    const std::pair<const char*, DelayCheck> cases[] = {
        {"1", DelayCheck::Ok},
        {"10000", DelayCheck::Ok},
        {"5000", DelayCheck::Ok},
        {"0", DelayCheck::OutOfRange},
        {"-5", DelayCheck::OutOfRange},
        {"10001", DelayCheck::OutOfRange},
        {"99999", DelayCheck::OutOfRange},
        {"", DelayCheck::NotANumber},
        {"abc", DelayCheck::NotANumber},
        {"5 ms", DelayCheck::NotANumber},
    };
    for (const auto& [text, check] : cases) {
        EXPECT_EQ(CheckSaveDelay(text), check) << text;
    }
}

TEST(WindowOnScreen, AWindowMostlyOffEveryScreenIsMovedOntoTheNearest) {
    const WindowRect left{0, 26, 1280, 774};    // under a panel 26 high
    const WindowRect right{1280, 0, 1024, 600}; // a smaller screen beside it
    const std::vector<WindowRect> screens{left, right};
    // Rectangles are left, top, width, height. The 2 and 26 passed below are kept free for the
    // window's frame, so on the first screen a window may be at most 1280 - 2 = 1278 by 774 - 26 =
    // 748. A window from 1200,780 moves only as far as needed: left 1280 - 2 - 697 = 581, top 26 +
    // 774 - 26 - 461 = 313.
    const struct {
        const char* name;
        WindowRect wanted, fitted;
    } cases[] = {
        {"on a screen: kept", {10, 40, 697, 461}, {10, 40, 697, 461}},
        {"half on: kept", {932, 300, 697, 461}, {932, 300, 697, 461}},
        {"across both screens: kept", {900, 100, 697, 461}, {900, 100, 697, 461}},
        {"from a larger screen, a corner on the first",
         {1200, 780, 697, 461},
         {581, 313, 697, 461}},
        {"below the smaller screen, nearest to it", {1800, 700, 697, 461}, {1605, 113, 697, 461}},
        {"far left of everything", {-3000, 100, 697, 461}, {0, 100, 697, 461}},
        {"above everything", {100, -900, 697, 461}, {100, 26, 697, 461}},
        {"too large: shrunk onto the screen", {10, 10, 2500, 3000}, {0, 26, 1278, 748}},
        {"at the end of the range", {2147483000, 2147483000, 697, 461}, {1605, 113, 697, 461}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FitToScreens(c.wanted, screens, 2, 26), c.fitted) << c.name;
    }
    // With a single screen the window always lands on it; no screen at all changes nothing.
    EXPECT_EQ(FitToScreens({5000, 5000, 697, 461}, {{0, 0, 1024, 600}}, 2, 26),
              (WindowRect{325, 113, 697, 461}));
    EXPECT_EQ(FitToScreens({5000, 5000, 697, 461}, {}, 2, 26), (WindowRect{5000, 5000, 697, 461}));
}
