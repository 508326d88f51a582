#include "ui/UFennotraMain.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    TKarvelundMoveBilder window;
    window.show();
    return app.exec();
}
