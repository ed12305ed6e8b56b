/*
 * Reads the numbered texts from an embedded resource at the first lookup and keeps them for the
 * rest of the run; if the resource can't be opened, every lookup gives the empty text.
 */
#include "platform/StringTable.h"

#include <QFile>
#include <QHash>

namespace {

QHash<int, QString> ReadTable() {
    QHash<int, QString> table;
    QFile file(QStringLiteral(":/strings.txt"));
    if (!file.open(QIODevice::ReadOnly)) {
        return table;
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (line.startsWith(QLatin1Char('#')) || eq <= 0) {
            continue;
        }
        bool ok = false;
        const int id = line.left(eq).toInt(&ok);
        // The first entry for a number wins, and its text may itself contain '='.
        if (ok && !table.contains(id)) {
            table.insert(id, line.mid(eq + 1));
        }
    }
    return table;
}

} // namespace

QString LoadStr(int id) {
    static const QHash<int, QString> table = ReadTable();
    return table.value(id);
}
