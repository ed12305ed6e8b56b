#pragma once
#include <QDialog>

class TdlgAbout : public QDialog {
    Q_OBJECT

public:
    explicit TdlgAbout(QWidget* owner = nullptr);
};

extern TdlgAbout* dlgAbout;
