// "郵便番号データ取込" of the master menu in the program's own TfrmMain: the file chosen in
// the file dialog replaces the postal-code tables, and a customer card opened afterwards
// fills the address from a code.
#include "codec.h"
#include "db_reads.h"
#include "dm_cmn_u.h"
#include "folders.h"
#include "fra_cust_u.h"
#include "index_statistics.h"
#include "main_window_fixture.h"
#include "messenger.h"
#include "modal_driver.h"
#include "msg_box.h"
#include "pty_device.h"
#include "ringmate_u.h"
#include "settings.h"
#include "test_env.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

QString sampleFile()
{
    return QStringLiteral(RINGMATE_TEST_DATA_DIR "/postal/ken_all_sample.csv");
}

const char kConfirm[] = "Confirmation: 郵便番号データを6件取り込みます。\n"
                        "登録済みの郵便番号データはすべて置き換えられます。よろしいですか？";

} // namespace

class TestMainPostal : public QObject, private MainWindowFixture
{
    Q_OBJECT

private:
    QTemporaryDir m_files;

    int postCount() { return DbReads::count(m_dm->sqlWork2(), "select count(*) from POST_M"); }

    // Chooses `file` in the file dialog the menu item opens (an empty name cancels it).
    void importThroughMenu(const QString& file)
    {
        whenModal<QFileDialog>([file](QFileDialog* dialog) {
            if (file.isEmpty()) {
                dialog->reject();
                return;
            }
            dialog->selectFile(file);
            static_cast<QDialog*>(dialog)->accept();
        });
        QAction* item = child<QMenu>("PopMaster")->findChild<QAction*>("itemPostalImport");
        QVERIFY(item && item->isEnabled());
        item->trigger();
    }

private Q_SLOTS:
    void initTestCase()
    {
        Folders::createAtStart();
        ReadInifile();
        m_com1 = std::make_unique<PtyDevice>();
        m_com1->mapToCom(1);
        m_dm = std::make_unique<TdmCmn>();
        MsgBox::setNextAnswer(MsgBox::No); // support records: not in use
        openWindow();
    }

    void cleanupTestCase()
    {
        m_window.reset();
        m_dm.reset();
    }

    void init() { MsgBox::clearShown(); }

    // The first import makes the tables; the card opened after it offers the search and
    // fills the address, the town split over three lines without Japan Post's remark. Importing the
    // same file again leaves the same rows.
    void importFillsTheCardsAddress()
    {
        QVERIFY(!m_dm->HasPostTables());
        for (int round = 0; round < 2; ++round) {
            MsgBox::clearShown();
            MsgBox::setNextAnswer(MsgBox::Yes);
            MsgBox::setNextAnswer(MsgBox::Ok);
            importThroughMenu(sampleFile());
            QCOMPARE(
                MsgBox::shownSoFar(),
                (QStringList{QString::fromUtf8(kConfirm),
                             QStringLiteral("Information: 郵便番号データを6件取り込みました。")}));
            QCOMPARE(postCount(), 6);
        }

        const int page = m_window->OpenCustTab(QString());
        TfraCust* card = m_window->custCard(page);
        QVERIFY(card);
        auto* search = card->findChild<QPushButton*>("btnZipSearch");
        QVERIFY(search && search->isVisibleTo(card));
        card->findChild<QLineEdit*>("edtZip")->setText(QStringLiteral("066-0005"));
        search->click();
        QCOMPARE(card->findChild<QLineEdit*>("edtAddress")->text(),
                 QStringLiteral("北海道千歳市協和"));
    }

    // The import runs beside the window: a call that comes while the progress window is up
    // is recorded at once, and the import still completes.
    void callsAreRecordedDuringAnImport()
    {
        const QString file = m_files.filePath("large.csv");
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            for (int i = 0; i < 60000; ++i)
                out.write(Sjis::encode(
                    QStringLiteral("\"13101\",\"100\",\"%1\",\"ｶﾅ\",\"ｶﾅ\",\"ｶﾅ\",\"東京都\","
                                   "\"千代田区\",\"町域%2\",0,0,0,0,0,0\r\n")
                        .arg(2000000 + i)
                        .arg(i)));
        }
        const int callsBefore = DbReads::count(m_dm->sqlWork2(), "select count(*) from LOG");
        bool recordedMeanwhile = false;
        whenModal<QProgressDialog>([&](QProgressDialog* progress) {
            m_window->OnDemoActivate(1, Messenger::copyDataBytes("0388889999"));
            QTRY_VERIFY(DbReads::count(m_dm->sqlWork2(), "select count(*) from LOG") ==
                        callsBefore + 1);
            recordedMeanwhile = progress->isVisible();
        });
        MsgBox::clearShown();
        MsgBox::setNextAnswer(MsgBox::Yes);
        QSignalSpy recomputed(m_window->indexStatistics(), &TIndexStatsKeeper::recomputed);
        QVERIFY(m_window->ImportPostalFile(file));
        QVERIFY(recordedMeanwhile);
        // The import is followed by a recompute of the index statistics.
        QTRY_VERIFY_WITH_TIMEOUT(!recomputed.isEmpty() &&
                                     recomputed.last().at(0).toString() ==
                                         QStringLiteral("郵便番号データの取込"),
                                 30000);
        // Counts are shown with their thousands grouped.
        QCOMPARE(
            MsgBox::shownSoFar(),
            (QStringList{QStringLiteral("Confirmation: 郵便番号データを60,000件取り込みます。\n"
                                        "登録済みの郵便番号データはすべて置き換えられます。"
                                        "よろしいですか？"),
                         QStringLiteral("Information: 郵便番号データを60,000件取り込みました。")}));
        QCOMPARE(postCount(), 60000);
        QCOMPARE(m_dm->GetZipAddress("2012345"), QStringLiteral("東京都千代田区町域12345"));
        MsgBox::setNextAnswer(MsgBox::Yes);
        QVERIFY(m_window->ImportPostalFile(sampleFile()));
    }

    // A file dialog closed, a "no" to the question and a file of another kind change nothing;
    // the last one says what is wrong with the file.
    void nothingChangesWithoutAGoodFile_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: the file dialog is cancelled
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("dialog cancelled") << QByteArray() << 0 << QStringList();
        QTest::newRow("question declined")
            << QByteArray() << int(MsgBox::No) << QStringList{QString::fromUtf8(kConfirm)};
        QTest::newRow("another CSV")
            << Sjis::encode("顧客名,住所\r\n山田,東京\r\n") << 0
            << QStringList{
                   QStringLiteral("Warning: 郵便番号データ（KEN_ALL.CSV形式）として読めない"
                                  "ファイルです。\n1行目: 項目の数が15ではありません（2項目）。")};
        QTest::newRow("cut off inside an open parenthesis")
            << Sjis::encode("\"13101\",\"100\",\"1000001\",\"ｶﾅ\",\"ｶﾅ\",\"ｶﾅ\",\"東京都\","
                            "\"千代田区\",\"千代田\",0,0,0,0,0,0\r\n"
                            "\"13101\",\"100\",\"1006890\",\"ｶﾅ\",\"ｶﾅ\",\"ｶﾅ\",\"東京都\","
                            "\"千代田区\",\"丸の内ＪＰタワー（地階・\",0,0,0,0,0,0\r\n")
            << 0
            << QStringList{QStringLiteral(
                   "Warning: 郵便番号データ（KEN_ALL.CSV形式）として読めないファイルです。\n"
                   "2行目: 町域名の括弧（（）が閉じないままファイルが終わっています。")};
    }

    void nothingChangesWithoutAGoodFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, answer);
        QFETCH(QStringList, shown);
        if (m_dm->HasPostTables() == false) {
            MsgBox::setNextAnswer(MsgBox::Yes);
            QVERIFY(m_window->ImportPostalFile(sampleFile()));
            MsgBox::clearShown();
        }
        QString file;
        if (!content.isEmpty()) {
            file = m_files.filePath("other.csv");
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(content);
        } else if (answer) {
            file = sampleFile();
            MsgBox::setNextAnswer(answer);
        }
        importThroughMenu(file);
        QCOMPARE(MsgBox::shownSoFar(), shown);
        QCOMPARE(postCount(), 6);
        QCOMPARE(m_dm->GetZipAddress("1000001"), QStringLiteral("東京都千代田区千代田"));
    }
};

RINGMATE_TEST_MAIN_WIDGETS(TestMainPostal)
#include "tst_main_postal.moc"
