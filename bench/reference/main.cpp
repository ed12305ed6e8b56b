// The floor for this content: a plain Qt program that shows the kinds of widgets Quillet shows
// (a menu bar of four menus, a splitter, a 250 by 2 table, six picture buttons, a line edit and
// a label, 1000 characters of text, status panels, a tray icon), made in the same order as
// Quillet makes its window: built and shown first, then filled from the running event loop,
// which sets the final caption. What Quillet needs beyond this program is its own.
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    for (const char* title : {"&Menu", "&View", "&Notes", "&Help"}) {
        QMenu* menu = window.menuBar()->addMenu(title);
        for (int i = 0; i < 6; ++i)
            menu->addAction(QString("Item %1").arg(i))
                ->setShortcut(QKeySequence(Qt::CTRL | (Qt::Key_A + i)));
    }
    auto* splitter = new QSplitter;
    auto* left = new QWidget;
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    auto* table = new QTableWidget(0, 2);
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    leftLayout->addWidget(table);
    leftLayout->addWidget(new QLabel("250 notes"));
    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto* buttons = new QWidget;
    auto* buttonLayout = new QHBoxLayout(buttons);
    QPixmap picture(32, 32);
    picture.fill(Qt::blue);
    for (int i = 0; i < 6; ++i) {
        auto* button = new QToolButton;
        button->setIcon(QIcon(picture));
        button->setIconSize(QSize(32, 32));
        button->setAutoRaise(true);
        buttonLayout->addWidget(button);
    }
    buttonLayout->addStretch();
    rightLayout->addWidget(buttons);
    auto* subjectBar = new QWidget;
    auto* subjectLayout = new QHBoxLayout(subjectBar);
    auto* subject = new QLineEdit;
    auto* date = new QLabel;
    subjectLayout->addWidget(subject);
    subjectLayout->addWidget(date);
    rightLayout->addWidget(subjectBar);
    auto* body = new QPlainTextEdit;
    rightLayout->addWidget(body);
    auto* status = new QWidget;
    auto* statusLayout = new QHBoxLayout(status);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    auto* chars = new QLabel;
    for (QLabel* panel : {new QLabel, new QLabel, chars})
        statusLayout->addWidget(panel);
    rightLayout->addWidget(status);
    splitter->addWidget(left);
    splitter->addWidget(right);
    window.setCentralWidget(splitter);
    window.resize(697, 461);
    window.setWindowTitle("Reference");
    window.show();

    QPixmap trayPicture(22, 22);
    trayPicture.fill(Qt::darkBlue);
    QSystemTrayIcon tray{QIcon(trayPicture)};
    QTimer::singleShot(0, &window, [&] {
        table->setHorizontalHeaderLabels({"Subject", "Date"});
        table->setRowCount(250);
        for (int row = 0; row < 250; ++row) {
            table->setItem(row, 0, new QTableWidgetItem(QString("Note %1").arg(row + 1)));
            table->setItem(row, 1, new QTableWidgetItem("01/02/25 10:00:00"));
        }
        table->selectRow(0);
        subject->setText("Note 1");
        date->setText("01/02/25 10:00:00");
        QString text;
        while (text.size() < 1000)
            text += QString(58, QChar(char16_t(u'a' + text.size() % 26))) + "\n";
        body->setPlainText(text.left(1000));
        chars->setText("Chars: 1000");
        tray.show();
        window.setWindowTitle("Reference ready");
    });
    return QApplication::exec();
}
