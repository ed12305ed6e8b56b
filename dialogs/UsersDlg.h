#pragma once
#include <QDialog>

class TdlgUsers : public QDialog {
    Q_OBJECT

public:
    explicit TdlgUsers(QWidget* owner = nullptr);
};

extern TdlgUsers* dlgUsers;
