#pragma once
// Every key path, value name and default of the settings layout. No other file spells a value
// name: the windows and the tests take them from here.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace store::hivelayout {

inline constexpr std::string_view kMakerKey = "\\Software\\Velmarsh";
inline constexpr std::string_view kSettingsKey = "\\Software\\Velmarsh\\Quillet";
inline constexpr std::string_view kRunKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The profile key: the settings key's path, a backslash and the profile's name, verbatim.
inline std::string ProfileKey(std::string_view profileName) {
    return std::string(kSettingsKey) + "\\" + std::string(profileName);
}

// Settings key.
inline constexpr std::string_view kVersion = "Version";
inline constexpr double kVersionValue = 1.0;
inline constexpr std::string_view kLoadAtStartup = "LoadAtStartup";
inline constexpr std::string_view kSingleUser = "SingleUser";
inline constexpr std::string_view kLastUser = "LastUser";
inline constexpr std::string_view kUsers = "Users";
inline constexpr char kUsersSeparator = ';';

// Run key.
inline constexpr std::string_view kRunValue = "Quillet";

// Profile key.
inline constexpr std::string_view kPath2Ini = "Path2Ini";
inline constexpr std::string_view kLast = "Last";
inline constexpr std::string_view kTop = "Top";
inline constexpr std::string_view kBottom = "Bottom";
inline constexpr std::string_view kLeft = "Left";
inline constexpr std::string_view kRight = "Right";
inline constexpr std::string_view kListWidth = "ListWidth";
inline constexpr std::string_view kShowList = "ShowList";
inline constexpr std::string_view kWordWrap = "WordWrap";
inline constexpr std::string_view kShowStatusBar = "ShowStatusBar";
inline constexpr std::string_view kShowNavBar = "ShowNavBar";
inline constexpr std::string_view kShowSubject = "ShowSubject";
inline constexpr std::string_view kSaveDelai = "SaveDelai";
inline constexpr std::string_view kDontPromptRemoval = "DontPromptRemoval";
// The encoding of a notes file whose bytes do not decide it (empty, missing, ASCII only), as
// chosen when the profile was made or its file converted. A profile without it, made by an
// earlier version, keeps Windows-1252 for such files.
inline constexpr std::string_view kNotesEncoding = "NotesEncoding";
inline constexpr std::string_view kNotesEncodingUtf8 = "UTF-8";
inline constexpr std::string_view kNotesEncodingWindows1252 = "Windows-1252";

// Geometry group defaults.
inline constexpr int kDefaultTop = 10;
inline constexpr int kDefaultLeft = 10;
inline constexpr int kDefaultHeight = 461;
inline constexpr int kDefaultWidth = 697;
inline constexpr int kDefaultListWidth = 277;

inline constexpr int kDefaultSaveDelai = 5000;
inline constexpr int kMinSaveDelai = 1;
inline constexpr int kMaxSaveDelai = 10000;
inline constexpr bool kDefaultDontPromptRemoval = false;

// The seven values of one font, in the order in which they are read and written.
struct FontValueNames {
    std::string face, color, size, bold, italic, underlined, strikeout;
};
inline FontValueNames FontValues(std::string_view prefix) {
    const std::string p(prefix);
    return {p + "Face",        p + "Color",           p + "Size",          p + "StyleBold",
            p + "StyleItalic", p + "StyleUnderlined", p + "StyleStrikeout"};
}
inline constexpr std::string_view kNoteFont = "NoteFont";
inline constexpr std::string_view kSubjectFont = "SubjectFont";
inline constexpr std::string_view kListFont = "ListFont";
inline constexpr std::string_view kDefaultFontFace = "MS Sans Serif";
inline constexpr int kDefaultFontSize = 8;
// The window-text system colour, as the colour number reads it.
inline constexpr std::uint32_t kWindowTextColor = 0xFF000008;

// Navigation-bar images, in the order of the buttons First, Previous, Next, Last, New, Remove.
inline constexpr std::array<std::string_view, 6> kNavBarImages = {
    "NavBarImageFirst", "NavBarImagePrevious", "NavBarImageNext",
    "NavBarImageLast",  "NavBarImageNew",      "NavBarImageRemove"};

} // namespace store::hivelayout
