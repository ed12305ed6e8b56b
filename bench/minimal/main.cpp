// The floor for the start-up benchmark: an empty main window with one text field.
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setCentralWidget(new QLineEdit);
    window.resize(697, 461);
    window.setWindowTitle("Minimal ready");
    window.show();
    return QApplication::exec();
}
