#pragma once
// Text between the windows (QString) and the store (UTF-8, Windows-1252 in the notes file).

#include <QString>
#include <string>
#include <string_view>

inline std::string ToStd(const QString& s) {
    return s.toStdString();
}
inline QString FromStd(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Whether every character can be stored in the notes file.
bool IsAnsiText(const QString& text);
// `text` without the characters that Windows-1252 cannot hold; `dropped` tells whether any were.
QString KeepAnsi(const QString& text, bool* dropped = nullptr);

// A document's text as the body's edit holds it, lines separated by LF. Unlike
// QPlainTextEdit::toPlainText(), which turns every no-break space into a plain one, it keeps
// every character: only the paragraph and line separators become LF.
QString TextOfDocument(const QString& rawText);

// LF (as the edits give it) to CR LF (as the notes file counts it) and back.
QString ToCrLf(const QString& text);
QString FromCrLf(const QString& text);
// The body's length with each line break counted as two.
int BodyLength(const QString& textWithLf);
