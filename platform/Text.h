#pragma once
// Text between the windows (QString) and the store (UTF-8). The rules of a note's text are the
// store's: store/NoteText.h.

#include <QString>
#include <string>
#include <string_view>

inline std::string ToStd(const QString& s) {
    return s.toStdString();
}
inline QString FromStd(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
