#include "ui/UFennotraMain.h"

#include <QLabel>
#include <QVBoxLayout>

TKarvelundMoveBilder::TKarvelundMoveBilder(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Karvelund flytta bilder     version 1.0"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Placeholder: the window is not built yet."), this));
    resize(847, 529);
}
