#pragma once
// Text between the windows (QString) and the store (UTF-8, Windows-1252 in the notes file).

#include <QString>
#include <string>
#include <string_view>

inline std::string ToStd(const QString& s) { return s.toStdString(); }
inline QString FromStd(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Whether every character can be stored in the notes file.
bool IsAnsiText(const QString& text);
// `text` without the characters that Windows-1252 cannot hold; `dropped` tells whether any were.
QString KeepAnsi(const QString& text, bool* dropped = nullptr);

// LF (as the edits give it) to CR LF (as the notes file counts it) and back.
QString ToCrLf(const QString& text);
QString FromCrLf(const QString& text);
// The body's length with each line break counted as two.
int BodyLength(const QString& textWithLf);
