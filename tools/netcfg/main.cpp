#include "foundation.h"
#include "msg_box_ui.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    MsgBoxUi::installWhenDisplayed();
    if (!Foundation::startUp())
        return 1;
    Foundation::shutDown();
    return 0;
}
