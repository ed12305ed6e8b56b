#pragma once
#include <QDialog>

class TdlgConfig : public QDialog {
    Q_OBJECT

public:
    explicit TdlgConfig(QWidget* owner = nullptr);
};

extern TdlgConfig* dlgConfig;
