#pragma once
#include <QDialog>

class TdlgConfirmRemoval : public QDialog {
    Q_OBJECT

public:
    explicit TdlgConfirmRemoval(QWidget* owner = nullptr);
};

extern TdlgConfirmRemoval* dlgConfirmRemoval;
