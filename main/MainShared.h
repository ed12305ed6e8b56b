#pragma once
// What the main window's units share among themselves; not for other folders.

#include "platform/Text.h"
#include "store/IniFile.h"

#include <QString>

namespace mainwindow {

inline constexpr int kDesignRowHeight = 15;
inline constexpr int kNavBarHeight = 49;
inline constexpr int kSubjectBarHeight = 39;
inline constexpr int kRightPaneMinimum = 30;

// The lasting word in the hint panel while the note on screen could not be saved.
inline const QString kNotSaved = QStringLiteral("This note is not saved yet");

// The notes file, opened for one operation.
inline store::IniFile NotesFile(const QString& path) {
    return store::IniFile(ToStd(path));
}

} // namespace mainwindow
