#pragma once
#include <QDialog>

class TdlgAddUser : public QDialog {
    Q_OBJECT

public:
    explicit TdlgAddUser(QWidget* owner = nullptr);
};

extern TdlgAddUser* dlgAddUser;
