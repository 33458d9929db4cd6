#include "app_error.h"
#include "folders.h"
#include "msg_box.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    try {
        Folders::createAtStart();
    } catch (const AppError& e) {
        MsgBox::show(MsgBox::Kind::Error, e.message());
        return 1;
    }
    return 0;
}
