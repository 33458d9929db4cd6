// Shows the totals window on a temporary database with sample calls, for looking at it on a
// desktop (or under Xvfb with a screenshot). Arguments: how long to stay open in milliseconds
// (default 8000), then optionally "ranking", "customers" or "list": OK is then pressed at once
// and the print preview of that report shows.
#include "clock.h"
#include "dm_cmn_u.h"
#include "folders.h"
#include "msg_box.h"
#include "settings.h"
#include "temp_database.h"
#include "test_env.h"
#include "total_u.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

int main(int argc, char** argv)
{
    TestEnv::setUp();
    QApplication app(argc, argv);
    Folders::createAtStart();
    const QStringList args = app.arguments();
    const int stayMs = args.value(1, "8000").toInt();
    const QString report = args.value(2);
    TempDatabase temp;
    temp.useInSettings();
    TdmCmn dm;
    MsgBox::setNextAnswer(MsgBox::No);
    dm.InitTables();

    const QDate day(2026, 3, 10);
    const QStringList names{"山田商店", "佐藤工務店", "鈴木歯科医院", "高橋不動産",
                            "田中様",   "伊藤電機",   "渡辺内科",     "中村酒店"};
    int logNo = 0;
    for (int i = 0; i < names.size(); ++i) {
        const QString number = QString("03%1").arg(55550001 + i);
        dm.InsertTels({number, i < 6 ? QString("03%1").arg(55550001 + i / 2) : QString(), names[i],
                       QString()});
        for (int k = 0; k < 12 - i; ++k)
            dm.ExecSql("insert into LOG (LOG_NO, DT_FROM, TEL_NO, TEL_TYPE, PORT_NO, TEL_MEMO) "
                       "values (?, ?, ?, ?, ?, ?)",
                       {++logNo, QDateTime(day, QTime(9 + k % 8, 7 * i % 60, k)), number,
                        k % 4 == 3 ? QStringLiteral("発信") : QStringLiteral("着信"), 1 + k % 2,
                        k == 0 ? QStringLiteral("見積の件で\r\n折り返し") : QString()});
    }

    TfrmTotal window(dm);
    window.setDates(day);
    window.show();
    if (!report.isEmpty()) {
        window.findChild<QComboBox*>("cbxValue")->setCurrentIndex(report == "list" ? 0 : 1);
        window.findChild<QComboBox*>("cbxItem")->setCurrentIndex(report == "customers" ? 1 : 0);
        window.findChild<QCheckBox*>("cbxTelAll")->setChecked(report == "ranking");
        window.findChild<QSpinBox*>("edtTelNum")->setValue(5);
        window.findChild<QRadioButton*>("rbKubunAll")->setChecked(true);
        QTimer::singleShot(300, &window, [&window] { window.btnPrintClick(); });
    }
    QTimer::singleShot(stayMs, &app, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    });
    return app.exec();
}
