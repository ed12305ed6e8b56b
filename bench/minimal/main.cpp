// The floor for the start-up benchmark: an empty main window with one text field and a tray
// icon, the least a program of this kind shows.
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QPixmap>
#include <QSystemTrayIcon>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setCentralWidget(new QLineEdit);
    window.resize(697, 461);
    window.setWindowTitle("Minimal ready");
    window.show();
    QPixmap picture(22, 22);
    picture.fill(Qt::darkBlue);
    QSystemTrayIcon tray{QIcon(picture)};
    tray.show();
    return QApplication::exec();
}
