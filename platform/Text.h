#pragma once
// Text between the windows (QString) and the store (UTF-8). The rules of a note's text are the
// store's: store/NoteText.h.

#include <QString>
#include <QStringView>
#include <string>
#include <string_view>

namespace platform {

inline std::string ToStd(const QString& s) {
    return s.toStdString();
}
inline QString FromStd(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The length in characters as the store counts them (code points): a pair of UTF-16 surrogates
// is one, as an emoji is to the user.
inline int CodePoints(QStringView s) {
    qsizetype pairs = 0;
    for (qsizetype i = 1; i < s.size(); ++i) {
        if (s[i].isLowSurrogate() && s[i - 1].isHighSurrogate()) {
            ++pairs;
            ++i;
        }
    }
    return static_cast<int>(s.size() - pairs);
}

// The first `units` UTF-16 units of `s`, one fewer where the cut would split a surrogate pair.
inline QString LeftWhole(const QString& s, qsizetype units) {
    if (units >= s.size()) {
        return s;
    }
    if (units > 0 && s[units - 1].isHighSurrogate() && s[units].isLowSurrogate()) {
        --units;
    }
    return s.left(units);
}

} // namespace platform
