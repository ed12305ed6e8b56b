// Changes made to the notes file outside Quillet (another machine through a synced folder,
// another program or account): the note session decides and merges; the window watches the
// file, asks the session to look, and shows what came of it.

#include "main/Main.h"

#include "main/MainShared.h"
#include "platform/MessageBox.h"
#include "platform/StringTable.h"
#include "platform/Xdg.h"
#include "store/DataFolder.h"
#include "store/FileIo.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

using namespace mainwindow;

namespace {

// Events come before a sync program's rename has finished, and several come together: one look
// a second after the first.
constexpr int kLookDelay = 1000;

// The file that reads of the notes file reach: a sync program renames over that one.
QString RealNotesFile(const QString& path) {
    try {
        return platform::FromStd(store::ResolveLinks(platform::ToStd(path)).string());
    } catch (const std::exception&) {
        return path;
    }
}

} // namespace

void TfrMain::WatchNotesFile() {
    if (!FNotesWatcher) {
        FNotesWatcher = new QFileSystemWatcher(this);
        tmrOutside = new QTimer(this);
        tmrOutside->setObjectName("tmrOutside");
        tmrOutside->setSingleShot(true);
        tmrOutside->setInterval(kLookDelay);
        connect(tmrOutside, &QTimer::timeout, this, [this] { CheckOutsideChanges(true); });
        connect(FNotesWatcher, &QFileSystemWatcher::fileChanged, this, &TfrMain::OutsideChanged);
        connect(FNotesWatcher, &QFileSystemWatcher::directoryChanged, this,
                &TfrMain::OutsideChanged);
    }
    // Conflict copies left while Quillet was not running.
    CheckOutsideChanges(true);
}

void TfrMain::OutsideChanged() {
    if (tmrOutside && !tmrOutside->isActive()) {
        tmrOutside->start();
    }
}

void TfrMain::CheckOutsideChanges(bool copies) {
    if (!FNotesWatcher || ProgramEnding()) {
        return;
    }
    FSession.CheckOutside(store::NoteSession::Clock::now(), copies);
    ShowOutsideNews();
    // A rename over the file ends its watch; the folder's watch tells when it is back.
    const QString file = RealNotesFile(FNotesFile);
    const QString folder = QFileInfo(file).absolutePath();
    if (!FNotesWatcher->directories().contains(folder) && QFileInfo(folder).isDir()) {
        FNotesWatcher->addPath(folder);
    }
    if (!FNotesWatcher->files().contains(file) && QFileInfo::exists(file)) {
        FNotesWatcher->addPath(file);
    }
}

void TfrMain::ShowOutsideNews() {
    // News found while they are shown (behind a message box) wait for the next turn.
    if (FShowingNews) {
        return;
    }
    const store::OutsideNews news = FSession.TakeOutsideNews();
    if (ProgramEnding()) {
        return;
    }
    FShowingNews = true;
    if (news.retry && tmrOutside) {
        tmrOutside->start();
    }
    if (news.listChanged || news.showInstead || news.current) {
        FillNotesList();
        if (news.showInstead) {
            ShowNote(*news.showInstead);
        } else if (news.current && !FSession.Pending()) {
            ShowNote(FSession.CurrentNote());
        } else if (news.current) {
            // An edit that could not be merged (the file cannot hold it) stays as typed; the
            // other field and the date come in.
            FLoadingNote = true;
            if (edtSubject->text() != platform::FromStd(news.current->subject)) {
                edtSubject->setText(platform::FromStd(news.current->subject));
            }
            if (BodyText() != platform::FromStd(store::ToLf(news.current->body))) {
                memoNote->setPlainText(platform::FromStd(store::ToLf(news.current->body)));
            }
            lblDate->setText(ShownCellText(platform::FromStd(news.current->date)));
            FLoadingNote = false;
            SelectRowOfCurrentNote();
        } else {
            SelectRowOfCurrentNote();
        }
    }
    // The pending edit went into the merged file.
    if (!FSession.Pending()) {
        tmrSave->stop();
    }
    if (news.changed + news.added + news.removed > 0) {
        StatusBarPanel0->setText(LoadStr(1800).arg(news.changed).arg(news.added).arg(news.removed));
    }
    if (!news.notice.empty()) {
        StatusBarPanel0->setText(platform::FromStd(news.notice));
    }
    // The copy of the file as it was before the merge rewrote it, when it failed.
    TellBackupFailure();

    QStringList told;
    for (const store::OutsideNews::Twice& twice : news.keptTwice) {
        told << LoadStr(1801).arg(platform::FromStd(twice.subject), platform::FromStd(twice.other));
    }
    for (const std::string& subject : news.keptOverRemoval) {
        told << LoadStr(1802).arg(platform::FromStd(subject));
    }
    for (const store::OutsideNews::Copy& copy : news.copiesMerged) {
        if (!copy.movedTo.empty()) {
            told << LoadStr(1803)
                        .arg(platform::FromStd(copy.name))
                        .arg(copy.added)
                        .arg(copy.twice)
                        .arg(platform::FromStd(copy.movedTo));
        } else {
            told << LoadStr(1804)
                        .arg(platform::FromStd(copy.name))
                        .arg(copy.added)
                        .arg(copy.twice)
                        .arg(platform::FromStd(copy.why));
        }
    }
    for (const std::string& left : news.copiesLeft) {
        told << LoadStr(1805).arg(platform::FromStd(left));
    }
    if (news.surplus > 0) {
        told << LoadStr(1806)
                    .arg(store::NOTES_CAPACITY)
                    .arg(news.surplus)
                    .arg(platform::FromStd(news.surplusFile));
    }
    if (news.surplusBack > 0) {
        told << LoadStr(1807).arg(news.surplusBack);
    }
    if (!news.failure.empty()) {
        told << platform::FromStd(news.failure);
    }
    // Told after the write, so that nothing waits for the user's answer.
    if (!told.isEmpty()) {
        ShowMessage(told.join(QStringLiteral("\n\n")));
    }
    FShowingNews = false;
    // What came while the box was open is shown at the next look.
    if (!told.isEmpty() && tmrOutside) {
        tmrOutside->start();
    }
}
