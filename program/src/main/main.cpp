#include "app_error.h"
#include "folders.h"
#include "msg_box.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    try {
        Folders::createAtStart();
    } catch (const AppError& e) {
        MsgBox::show(MsgBox::Kind::Error, e.message());
        return 1;
    }
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("ringmate３"));
    window.show();
    return app.exec();
}
