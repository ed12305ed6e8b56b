#include "platform/Text.h"

#include "store/Cp1252.h"

#include <QList>

#include <string>

bool IsAnsiText(const QString& text) {
    for (char32_t c : text.toUcs4())
        if (!store::IsCp1252Representable(c))
            return false;
    return true;
}

QString KeepAnsi(const QString& text, bool* dropped) {
    // toUcs4 turns a lone surrogate into U+FFFD, which is dropped with the rest, so no half
    // of a pair can reach the notes file.
    std::u32string kept;
    bool any = false;
    for (char32_t c : text.toUcs4()) {
        if (store::IsCp1252Representable(c))
            kept.push_back(c);
        else
            any = true;
    }
    if (dropped)
        *dropped = any;
    if (!any)
        return text;
    return QString::fromUcs4(kept.data(), static_cast<qsizetype>(kept.size()));
}

QString TextOfDocument(const QString& rawText) {
    QString text = rawText;
    for (QChar& c : text) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = QLatin1Char('\n');
    }
    return text;
}

QString ToCrLf(const QString& text) {
    QString out;
    out.reserve(text.size() + text.count(QLatin1Char('\n')));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A break that already is CR LF stays one break.
        if (c == QLatin1Char('\n') && (i == 0 || text.at(i - 1) != QLatin1Char('\r')))
            out.append(QLatin1Char('\r'));
        out.append(c);
    }
    return out;
}

QString FromCrLf(const QString& text) {
    QString out = text;
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return out;
}

int BodyLength(const QString& textWithLf) {
    // Each LF not already after a CR becomes CR LF in the file.
    qsizetype length = textWithLf.size();
    for (qsizetype i = 0; i < textWithLf.size(); ++i) {
        if (textWithLf.at(i) == QLatin1Char('\n') &&
            (i == 0 || textWithLf.at(i - 1) != QLatin1Char('\r')))
            ++length;
    }
    return static_cast<int>(length);
}
