#pragma once
#include <QDialog>

class TdlgConfirmUserRemoval : public QDialog {
    Q_OBJECT

public:
    explicit TdlgConfirmUserRemoval(QWidget* owner = nullptr);
};

extern TdlgConfirmUserRemoval* dlgConfirmUserRemoval;
