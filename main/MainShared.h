#pragma once
// What the main window's units share among themselves; not for other folders.

#include "platform/Text.h"

#include <QString>

namespace mainwindow {

inline constexpr int kDesignRowHeight = 15;
inline constexpr int kNavBarHeight = 49;
inline constexpr int kSubjectBarHeight = 39;
inline constexpr int kRightPaneMinimum = 30;

// A field longer than this is shown cut, in a read-only editor, and kept as the file holds it:
// one line of a hundred thousand characters takes the editor a second to lay out (word wrap
// makes it grow with the square of the length), and a shut-down would wait for it. Ten times
// the longest body a user can type still lays out in a few milliseconds.
inline constexpr int kLongestShownText = 10000;
// A list cell or the date label shows a few dozen characters; measuring more only costs time.
inline constexpr int kLongestCellText = 500;

inline QString ShownCellText(const QString& text) {
    return platform::LeftWhole(text, kLongestCellText);
}

} // namespace mainwindow
