// Shows the export window, for looking at it on a desktop (or under Xvfb with a screenshot).
// Arguments: how long to stay open in milliseconds (default 8000), then optionally a
// database file and a target path: the window then starts the export of the customer list
// (or, with "calls", of the whole call history) from that database at once, so that the
// progress bar and the cancel button show. Without a database it uses an empty temporary one.
#include "dm_cmn_u.h"
#include "folders.h"
#include "logExport_u.h"
#include "msg_box.h"
#include "settings.h"
#include "temp_database.h"
#include "test_env.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>

int main(int argc, char** argv)
{
    TestEnv::setUp();
    QApplication app(argc, argv);
    Folders::createAtStart();
    const QStringList args = app.arguments();
    const int stayMs = args.value(1, "8000").toInt();
    std::unique_ptr<TempDatabase> temp;
    QString database = args.value(2);
    if (database.isEmpty()) {
        temp = std::make_unique<TempDatabase>();
        database = temp->path();
    }
    gSettings().useAccept = true;
    TfrmExport::Memory memory;
    memory.expPath = QDir::homePath() + "/履歴.csv";
    memory.expCustPath = QDir::homePath() + "/顧客リスト.xlsx";
    TfrmExport window(database, memory);
    window.setDates(QDate(2026, 3, 1));
    window.show();
    if (!args.value(3).isEmpty()) {
        const bool calls = args.value(4) == QLatin1String("calls");
        auto* tabs = window.findChild<QTabWidget*>("PageControl1");
        if (calls) {
            window.findChild<QDateEdit*>("dtFromTel")->setDate(QDate(2000, 1, 1));
            window.findChild<QDateEdit*>("dtToTel")->setDate(QDate(2040, 1, 1));
            window.findChild<QLineEdit*>("EdtPath")->setText(args.value(3));
        } else {
            tabs->setCurrentWidget(window.findChild<QWidget*>("tabCust"));
            window.findChild<QLineEdit*>("EdtCustPath")->setText(args.value(3));
        }
        QTimer::singleShot(300, &window, [&window] { window.btnOkClick(); });
    }
    QTimer::singleShot(stayMs, &app, [&window] {
        if (window.running())
            window.close(); // asks the run to stop
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    });
    const int rc = app.exec();
    while (window.running())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return rc;
}
