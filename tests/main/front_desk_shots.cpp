// Pictures of the front desk while calls come in, on a temporary installation, to look at
// (not a test). Argument: the folder the PNG files go to. Pictures:
//   main-marked-tabs    the user edits a customer while calls open their pages behind
//   main-page-list      the list of open pages beside the tabs
//   main-tab-menu       the menu of a tab
//   main-withheld       a withheld call in the number box and the caller panel
//   notice-link         the notice of a linked program that cannot start, beside the card
//   memo-limit          the memo at its limit with the counter
//   card-kana-cut       a long name whose reading was cut to its column
//   interface-warning   外部接続登録 with a program that does not exist
#include "dm_cmn_u.h"
#include "folders.h"
#include "fra_cust_u.h"
#include "interface_u.h"
#include "memo_u.h"
#include "msg_box.h"
#include "msg_box_ui.h"
#include "pty_device.h"
#include "ringmate_u.h"
#include "settings.h"
#include "temp_database.h"
#include "test_env.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTimer>

namespace {

QString gFolder;

void settle(int ms = 300)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void save(QWidget* widget, const QString& name)
{
    settle();
    widget->grab().save(gFolder + "/" + name + ".png");
}

// A window with the boxes shown over it, as the screen shows them.
void saveWithBoxes(QWidget* window, const QString& name)
{
    settle();
    QPixmap picture = window->grab();
    QPainter painter(&picture);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top == window || !top->isVisible() || !qobject_cast<QDialog*>(top))
            continue;
        const QPoint at = top->geometry().topLeft() - window->geometry().topLeft();
        painter.drawPixmap(at, top->grab());
    }
    painter.end();
    picture.save(gFolder + "/" + name + ".png");
}

void ring(TfrmMain& window, const QString& number)
{
    QSignalSpy displayed(&window, &TfrmMain::callDisplayed);
    window.TelComReceivedTelNo(1, number);
    displayed.wait(10000);
    settle(100);
}

void addCustomer(TdmCmn& dm, const QString& number, const QString& name, const QString& kana)
{
    TCust cust;
    cust.CUST_TEL = number;
    cust.CUST_NAME = name;
    cust.CUST_KANA = kana;
    dm.InsertCustData(cust);
    dm.InsertTels({number, number, name, kana});
}

QLineEdit* editName(TfrmMain& window, const QString& number)
{
    TfraCust* card = window.custCard(window.OpenCustTab(number));
    card->findChild<QAbstractButton*>("btnEdit")->click();
    auto* name = card->findChild<QLineEdit*>("edtCustName");
    name->setFocus();
    name->end(false);
    return name;
}

} // namespace

int main(int argc, char** argv)
{
    TestEnv::setUp();
    QApplication app(argc, argv);
    gFolder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/shots");
    QDir().mkpath(gFolder);
    Folders::createAtStart();
    ReadInifile();
    MsgBoxUi::install();
    PtyDevice com1;
    com1.mapToCom(1);
    TempDatabase db;
    db.useInSettings();
    gSettings().useAccept = false;
    gSettings().autoCustInfo = true;
    TdmCmn dm;
    MsgBox::setNextAnswer(MsgBox::No);
    dm.InitTables();
    addCustomer(dm, "0332105678", QStringLiteral("株式会社さくら商事"),
                QStringLiteral("カブシキガイシャサクラショウジ"));

    TfrmMain window(dm, QStringList());
    window.resize(1024, 768);
    window.move(0, 0);
    window.show();
    settle();

    // The user edits a customer; calls open their pages behind the work.
    QLineEdit* name = editName(window, "0332105678");
    name->insert(QStringLiteral("　営業部"));
    for (const char* number : {"0452221111", "09012345678", "0663334444"})
        ring(window, QLatin1String(number));
    save(&window, "main-marked-tabs");

    QMenu* list = window.pageListMenu();
    QTimer::singleShot(400, list, [&window, list] {
        saveWithBoxes(&window, "main-page-list");
        QPixmap menu = list->grab();
        menu.save(gFolder + "/main-page-list-menu.png");
        list->close();
    });
    list->exec(window.mapToGlobal(QPoint(700, 120)));

    auto* pages = window.findChild<QTabWidget*>("PageMain");
    QTimer::singleShot(400, &window, [] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* menu = qobject_cast<QMenu*>(top); menu && menu->isVisible()) {
                menu->grab().save(gFolder + "/main-tab-menu.png");
                menu->close();
            }
    });
    window.showTabMenu(2, pages->tabBar()->mapToGlobal(pages->tabBar()->tabRect(2).center()));

    // A withheld call on the call list.
    pages->setCurrentIndex(0);
    window.findChild<QWidget*>("sgdLog")->setFocus();
    ring(window, "P");
    save(&window, "main-withheld");

    // A linked program that cannot start: the notice beside the card being edited.
    TInterfaceInfo info;
    info.IF_NO = 1;
    info.IF_NAME = QStringLiteral("販売管理");
    info.IF_TYPE = "EXE";
    info.EXEC_PATH = QStringLiteral("/opt/hanbai/bin/hanbai");
    info.EVERY_CLOSE = info.TEXT_PORT = info.TEXT_DT = "0";
    dm.InsertInterface(info);
    gSettings().linkEnabled = gSettings().linkAutoLaunch = true;
    gSettings().linkIfNo = 1;
    editName(window, "0332105678");
    ring(window, "0312345678");
    saveWithBoxes(&window, "notice-link");
    for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(top))
            top->close();
    gSettings().linkAutoLaunch = false;

    // The memo at its limit.
    TfrmMemo memo(&window);
    memo.load(1, QString());
    memo.show();
    auto* text = memo.findChild<QPlainTextEdit*>("memMemo");
    text->setPlainText(QString(3990, QChar(u'a')));
    text->moveCursor(QTextCursor::End);
    text->setFocus();
    for (int i = 0; i < 12; ++i) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, QStringLiteral("z"));
        QApplication::sendEvent(text, &key);
    }
    save(&memo, "memo-limit");
    memo.hide();

    // A long name: its reading cut to the column.
    const int page = window.OpenCustTab(QString());
    TfraCust* card = window.custCard(page);
    auto* custName = card->findChild<QLineEdit*>("edtCustName");
    QInputMethodEvent commit;
    commit.setCommitString(QString("山田").repeated(25));
    QApplication::sendEvent(custName, &commit);
    save(&window, "card-kana-cut");

    // 外部接続登録 with a program that does not exist.
    TfrmInterface dialog(dm, &window);
    dialog.show();
    dialog.btnAddClick();
    dialog.findChild<QLineEdit*>("edtIfNo")->setText("2");
    dialog.findChild<QLineEdit*>("edtIfName")->setText(QStringLiteral("顧客台帳"));
    dialog.findChild<QLineEdit*>("edtExecPath")->setText(QStringLiteral("/opt/daicho/daicho"));
    QTimer::singleShot(500, &dialog, [&dialog] {
        saveWithBoxes(&dialog, "interface-warning");
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    dialog.btnOKClick();
    settle();
    return 0;
}
