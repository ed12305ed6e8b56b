#pragma once
// What the benchmarks of the main window start from: a notes file one note short of full, each
// note 1000 characters with line breaks, and a way to let the window finish what an operation
// left for the event loop.

#include "StartedMain.h"

#include <QByteArray>
#include <QCoreApplication>

inline void WriteFullNotesFile(StartedMain& started) {
    constexpr int kNotes = 249;
    QByteArray text = "[Notes]\r\nNotes=";
    for (int i = 1; i <= kNotes; ++i) {
        text += QByteArray::number(i) + ";";
    }
    text += "\r\n";
    for (int i = 1; i <= kNotes; ++i) {
        QByteArray body;
        while (body.size() < 1000) {
            body += (body.isEmpty() ? "" : "\xb6\xb6") + QByteArray(58, char('a' + i % 26));
        }
        text += "[" + QByteArray::number(i) + "]\r\nSubject=" + QByteArray(50, 'S') +
                "\r\nDate=01/02/25 10:" + QByteArray::number(10 + i % 50) +
                ":00\r\nNote=" + body.left(1000) + "\r\n";
    }
    started.WriteNotesBytes(text);
}

// Runs what the operation left for the event loop: the layout and the painting.
inline void Settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}
