// Placeholder until the window is built.
#pragma once

#include <QWidget>

class TKarvelundMoveBilder : public QWidget {
    Q_OBJECT
public:
    explicit TKarvelundMoveBilder(QWidget* parent = nullptr);
};
