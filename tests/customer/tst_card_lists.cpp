// The customer card's lists read off the window's thread: the card is usable while they
// read, they fill when their rows come, a long call list comes a part at a time as it
// scrolls, and a card closed during a read is never called back. Real embedded database,
// widgets offscreen.
#include "cust_list_reader.h"
#include "dm_cmn_u.h"
#include "folders.h"
#include "fra_cust_u.h"
#include "loading_note.h"
#include "msg_box.h"
#include "settings.h"
#include "temp_database.h"
#include "test_env.h"
#include "text_table_model.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSemaphore>
#include <QTableView>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

// Holds every read of the list reader until released, and notes the thread it runs on.
class ReadGate
{
public:
    ReadGate()
    {
        TCustListReader::setBeforeReadForTest([this] {
            m_thread.store(QThread::currentThread());
            m_waiting.release();
            m_open.acquire();
            m_open.release();
        });
    }
    ~ReadGate()
    {
        open();
        TCustListReader::setBeforeReadForTest(nullptr);
    }
    // True once a read waits at the gate.
    bool readWaiting(int timeoutMs = 10000) { return m_waiting.tryAcquire(1, timeoutMs); }
    void open() { m_open.release(); }
    QThread* readThread() const { return m_thread.load(); }

private:
    QSemaphore m_open;
    QSemaphore m_waiting;
    std::atomic<QThread*> m_thread{nullptr};
};

} // namespace

class TstCardLists : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<TdmCmn> m_dm;
    std::unique_ptr<QWidget> m_sheet;
    int m_custNo = -1;

    TfraCust* openCard(const QString& number)
    {
        m_sheet = std::make_unique<QWidget>();
        m_sheet->resize(900, 700);
        TCustCardSetup setup;
        setup.userNames = QStringList{QString()};
        setup.userIds = QStringList{QString()};
        return new TfraCust(m_sheet.get(), setup, m_dm.get(), number);
    }

    template<typename W>
    static W* child(QObject* card, const char* name)
    {
        W* w = card->findChild<W*>(QLatin1String(name));
        if (!w)
            qFatal("no control %s", name);
        return w;
    }

    static bool noteShows(QObject* card, const char* list, const QString& text)
    {
        auto* note = card->findChild<QLabel*>(QLatin1String(list) + QStringLiteral("Note"));
        return note && !note->isHidden() && note->text() == text;
    }

    // `calls` calls of the customer's number, a minute apart, newest last.
    void storeCalls(const QString& telNo, int calls)
    {
        m_dm->ExecSql(
            "execute block (n integer = ?, tel varchar(20) = ?, first timestamp = ?) as "
            "declare i integer = 0; begin while (i < n) do begin "
            "insert into LOG (LOG_NO, DT_FROM, TEL_NO, TEL_TYPE, TEL_MEMO, PORT_NO) values "
            "(gen_id(SEQ_LOG_NO, 1), :first + :i / 1440.0, :tel, '着信', 'メモ' || :i, 1); "
            "i = i + 1; end end",
            {calls, telNo, QDateTime(QDate(2025, 4, 1), QTime(9, 0))});
    }

private Q_SLOTS:
    void initTestCase()
    {
        Folders::createAtStart();
        m_db = std::make_unique<TempDatabase>();
        m_db->useInSettings();
        m_dm = std::make_unique<TdmCmn>();
        MsgBox::setNextAnswer(MsgBox::Yes);
        m_dm->InitTables();
        gSettings().useAccept = true;
        TCust cust;
        cust.CUST_TEL = "0311112222";
        cust.CUST_TEL_NON = "0311112222";
        cust.CUST_NAME = QStringLiteral("山田商店");
        m_custNo = m_dm->InsertCustData(cust);
        m_dm->InsertTels({"0311112222", "0311112222", QStringLiteral("山田商店"), QString()});
        m_dm->InsertTels({"09011112222", "0311112222", QStringLiteral("山田商店"), QString()});
        storeCalls("09011112222", 600);
        TAccept accept;
        accept.ACT_DT = QDateTime(QDate(2025, 4, 2), QTime(10, 0));
        accept.TITLE = QStringLiteral("見積の依頼");
        accept.CUST_NO = QString::number(m_custNo);
        m_dm->InsertAccept(accept);
    }

    void cleanup()
    {
        m_sheet.reset();
        QCoreApplication::processEvents();
    }

    // While the lists read, the card is shown with "読み込み中…" on its lists, the window's
    // event loop runs and typing goes on; the rows come later, and what was typed stays.
    void listsFillWithoutHoldingTheWindow()
    {
        ReadGate gate;
        TfraCust* card = openCard("09011112222");
        QVERIFY(gate.readWaiting());
        QVERIFY(gate.readThread() != QThread::currentThread());
        QVERIFY(card->ListsLoading());
        m_sheet->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_sheet.get()));
        for (const char* list : {"sgdTels", "sgdLog", "sgdAccept"})
            QVERIFY2(noteShows(card, list, TLoadingNote::kReading), list);
        // The event loop runs meanwhile: a timer fires, and the user can type.
        bool fired = false;
        QTimer::singleShot(0, this, [&] { fired = true; });
        QTRY_VERIFY(fired);
        child<QToolButton>(card, "btnEdit")->click();
        auto* name = child<QLineEdit>(card, "edtCustName");
        name->selectAll();
        QTest::keyClicks(name, "abc");
        QCOMPARE(name->text(), QStringLiteral("abc"));
        QVERIFY(card->ListsLoading());

        gate.open();
        QTRY_VERIFY(!card->ListsLoading());
        QCOMPARE(child<QTableWidget>(card, "sgdTels")->rowCount(), 2);
        QCOMPARE(child<QTableView>(card, "sgdLog")->model()->rowCount(), TTextTableModel::kBatch);
        QCOMPARE(child<QTableWidget>(card, "sgdAccept")->item(0, 1)->text(),
                 QStringLiteral("見積の依頼"));
        for (const char* list : {"sgdTels", "sgdLog", "sgdAccept"})
            QVERIFY2(!noteShows(card, list, TLoadingNote::kReading), list);
        QCOMPARE(name->text(), QStringLiteral("abc"));
        QVERIFY(card->HasUnsavedEdits());
    }

    // A long call list: its first part on screen, the rest read as the list scrolls, newest
    // first throughout.
    void longCallListComesAsItScrolls()
    {
        TfraCust* card = openCard("0311112222");
        QTRY_VERIFY(!card->ListsLoading());
        QAbstractItemModel* calls = child<QTableView>(card, "sgdLog")->model();
        QCOMPARE(calls->rowCount(), TTextTableModel::kBatch);
        QVERIFY(calls->canFetchMore({}));
        calls->fetchMore({});
        // Asked once: a second wish before the rows come asks nothing more.
        QVERIFY(!calls->canFetchMore({}));
        QTRY_COMPARE(calls->rowCount(), 2 * TTextTableModel::kBatch);
        calls->fetchMore({});
        QTRY_COMPARE(calls->rowCount(), 600);
        QVERIFY(!calls->canFetchMore({}));
        QCOMPARE(calls->index(0, 5).data().toString(), QStringLiteral("メモ599"));
        QCOMPARE(calls->index(599, 5).data().toString(), QStringLiteral("メモ0"));
    }

    // A card closed while its lists are read is never called back, and its reads are gone
    // from the reader; the next card reads as usual.
    void cardClosedWhileReading()
    {
        ReadGate gate;
        QPointer<TfraCust> card = openCard("0311112222");
        QVERIFY(gate.readWaiting());
        QVERIFY(card->ListsLoading());
        m_sheet.reset();
        QVERIFY(card.isNull());
        gate.open();
        // The reads left are skipped: the reader is free for the next card at once.
        TfraCust* next = openCard("0311112222");
        QTRY_VERIFY(!next->ListsLoading());
        QCOMPARE(child<QTableWidget>(next, "sgdTels")->rowCount(), 2);
    }

    // A refresh asked while an earlier read is under way replaces it: the list shows the rows
    // of the last refresh only.
    void newerRefreshReplacesTheEarlierRead()
    {
        TfraCust* card = openCard("0311112222");
        QTRY_VERIFY(!card->ListsLoading());
        auto* tels = child<QTableWidget>(card, "sgdTels");
        {
            ReadGate gate;
            card->MakeTelsGrid();
            QVERIFY(gate.readWaiting());
            m_dm->InsertTels({"0311119999", "0311112222", QStringLiteral("山田商店"), QString()});
            card->MakeTelsGrid();
            QVERIFY(noteShows(card, "sgdTels", TLoadingNote::kReading));
            gate.open();
            QTRY_VERIFY(!card->ListsLoading());
        }
        QCOMPARE(tels->rowCount(), 3);
        m_dm->DeleteTels("0311119999");
    }

    // A new blank card reads nothing and shows no note.
    void blankCardHasNothingToRead()
    {
        TfraCust* card = openCard(QString());
        QTRY_VERIFY(!card->ListsLoading());
        for (const char* list : {"sgdTels", "sgdLog", "sgdAccept"})
            QVERIFY2(!noteShows(card, list, TLoadingNote::kReading), list);
        QCOMPARE(child<QTableView>(card, "sgdLog")->model()->rowCount(), 1);
    }
};

RINGMATE_TEST_MAIN_WIDGETS(TstCardLists)
#include "tst_card_lists.moc"
