// Support records on the pages of a customer card, offscreen, against a real embedded
// database: opening (from the call list, the support list and "&A"), the modes, saving,
// cancelling, deleting, and the pages found again and closed.
#include "clock.h"
#include "codec.h"
#include "cust_card_rules.h"
#include "cust_tab_bar.h"
#include "db_reads.h"
#include "dm_cmn_u.h"
#include "fb_client.h"
#include "folders.h"
#include "fra_accept_u.h"
#include "fra_cust_u.h"
#include "master_cache.h"
#include "msg_box.h"
#include "settings.h"
#include "temp_database.h"
#include "test_env.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimeEdit>
#include <QToolButton>

// Qt Test fixture whose private slots QTest runs as cases, calling init before each one and
// cleanup after it. One temporary database and one data module serve the whole run, and each case
// builds its card on a fresh sheet widget.
class TstFraAccept : public QObject
{
    Q_OBJECT

private:
    // Lives from initTestCase to cleanupTestCase. cleanupTestCase resets m_dm before it, so the
    // data module goes before the database it uses.
    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<TdmCmn> m_dm;
    // Parent of the card under test. Replacing it in openCard, or resetting it in cleanup, deletes
    // the card, so a TfraCust pointer from an earlier openCard must not be used after that.
    std::unique_ptr<QWidget> m_sheet;
    // Master lists (user, type and result names and ids) reloaded in init for the fixed clock
    // date. openCard hands the card its address, so it must stay alive as long as the card does.
    TMasterCache m_cache;
    // Flag sets the card sent through dataChanged, in the order they came; init clears it.
    QList<TUpTable> m_refreshes;

    // Builds a card for the given number on a new 900x700 sheet, logged in as "admin" and fed from
    // m_cache. On a timeout it only warns, so the case's own checks report the failure.
    TfraCust* openCard(const QString& number)
    {
        m_sheet = std::make_unique<QWidget>();
        m_sheet->resize(900, 700);
        TCustCardSetup setup;
        setup.userNames = m_cache.userNames;
        setup.userIds = m_cache.userIds;
        setup.loggedInUserId = "admin";
        setup.masters = &m_cache;
        auto* card = new TfraCust(m_sheet.get(), setup, m_dm.get(), number);
        // The lists are read off the window's thread; the cases start with them filled.
        if (!QTest::qWaitFor([card] { return !card->ListsLoading(); }, 10000))
            qWarning("the card's lists were not read in time");
        // Connected only after the lists are read, so m_refreshes records emissions from this
        // point on, that is, those caused by the case's own actions.
        QObject::connect(card, &TfraCust::dataChanged,
                         [this](const TUpTable& flags) { m_refreshes << flags; });
        card->disableUnhandledRequests();
        return card;
    }

    // Looks up a descendant by type and object name. qFatal ends the whole run when it is absent,
    // so a renamed control shows up at once instead of as a null dereference.
    template<typename W>
    static W* child(QObject* parent, const char* name)
    {
        W* w = parent->findChild<W*>(QLatin1String(name));
        if (!w)
            qFatal("no control %s", name);
        return w;
    }

    // The card's page tabs. The cases below show two pages before any record opens: the second
    // (index 1) is the support list, and record pages are appended after it.
    static QTabWidget* history(TfraCust* card) { return child<QTabWidget>(card, "PageHistory"); }

    // The record frame on the current history page, or null when that page holds none, for example
    // the support list.
    static TfraAccept* shownRecord(TfraCust* card)
    {
        QWidget* page = history(card)->currentWidget();
        return page ? page->findChild<TfraAccept*>("fraAccept") : nullptr;
    }

    // Inserts the customer and a phone-book row under the same number. It returns the CUST_NO that
    // InsertCustData gives back, which the cases compare with CUST_NO columns and refresh flags.
    int storeCustomer(const QString& tel, const QString& name)
    {
        TCust c;
        c.CUST_TEL = tel;
        c.CUST_TEL_NON = tel;
        c.CUST_NAME = name;
        const int custNo = m_dm->InsertCustData(c);
        TTels t;
        t.TEL_NO = tel;
        t.CUST_TEL_NON = tel;
        t.CALLER = name;
        m_dm->InsertTels(t);
        return custNo;
    }

    // One incoming call on port 1 at 09:15:30 on 2026-03-02, before the 09:40:17 that init fixes
    // as now. It returns the log number the record is expected to store as LOG_NO.
    int storeCall(const QString& telNo)
    {
        TLog log;
        log.DT_FROM = QDateTime(QDate(2026, 3, 2), QTime(9, 15, 30));
        log.TEL_NO = telNo;
        log.TEL_TYPE = "着信";
        log.PORT_NO = 1;
        return m_dm->InsertLog(log);
    }

    // A record dated 2026-03-01 14:20 with result "0002" and user "admin". Its content is the
    // title plus a fixed suffix, so a case can tell which record a field shows. The type defaults
    // to "0001".
    int storeAccept(int custNo, const QString& title, const QString& typeId = "0001")
    {
        TAccept a;
        a.ACT_DT = QDateTime(QDate(2026, 3, 1), QTime(14, 20));
        a.TITLE = title;
        a.CONTENT = title + "の内容";
        a.TYPE_ID = typeId;
        a.RESULT_ID = "0002";
        a.USERID = "admin";
        a.CUST_NO = QString::number(custNo);
        return m_dm->InsertAccept(a);
    }

    // Every support record, oldest ACT_NO first. The columns are 0 ACT_NO, 1 ACT_DT, 2 USERID, 3
    // TYPE_ID, 4 RESULT_ID, 5 TITLE, 6 CONTENT, 7 LOG_NO and 8 CUST_NO, which are the indexes the
    // cases use with at().
    QList<QVariantList> acceptRows()
    {
        // Texts come back as the Shift-JIS bytes the table holds.
        QList<QVariantList> rows = DbReads::rows(
            m_dm->sqlWork2(), "select ACT_NO, ACT_DT, USERID, TYPE_ID, RESULT_ID, TITLE, CONTENT, "
                              "LOG_NO, CUST_NO from ACCEPT_T order by ACT_NO");
        // Byte-array values are replaced in place by decoded text so they compare equal to QString
        // expectations. Values of other types are left as read.
        for (QVariantList& row : rows)
            for (QVariant& value : row)
                if (value.typeId() == QMetaType::QByteArray)
                    value = Sjis::decode(value.toByteArray());
        return rows;
    }

    // Reads through the model, so the same helper serves QTableView and QTableWidget grids.
    static QString gridText(QTableView* grid, int row, int column)
    {
        return grid->model()->index(row, column).data().toString();
    }

    // The state a frame shows: caption, which fields take input, which buttons act.
    static QString modeOf(TfraCust* card)
    {
        // With no record on the current page the result is a fixed phrase that a case can compare
        // against directly.
        TfraAccept* frame = shownRecord(card);
        if (!frame)
            return "no record page";
        // The caption is simplified, which collapses its padding. For example, "No.42          B"
        // becomes "No.42 B" and the new-record caption becomes "新 規 E". Enabled control names
        // follow in a fixed order, with richContent last when it accepts typing.
        QStringList parts{history(card)->tabText(history(card)->currentIndex()).simplified()};
        for (const char* name : {"DateTimePicker1", "cbxTypeName", "edtTitle", "btnSave",
                                 "btnCancel", "btnActAdd", "btnActEdit", "btnActDel"})
            if (child<QWidget>(frame, name)->isEnabled())
                parts << name;
        if (!child<QTextEdit>(frame, "richContent")->isReadOnly())
            parts << "richContent";
        return parts.join(' ');
    }

private Q_SLOTS:
    // Runs once. It creates the folders and the temporary database, points the settings at it, and
    // builds the data module and its tables.
    void initTestCase()
    {
        Folders::createAtStart();
        m_db = std::make_unique<TempDatabase>();
        m_db->useInSettings();
        m_dm = std::make_unique<TdmCmn>();
        // Queued before InitTables, so a question raised while the tables are created is answered
        // No without waiting on anyone.
        MsgBox::setNextAnswer(MsgBox::No);
        m_dm->InitTables();
    }

    // Puts each case at the same start: default settings, support records turned on, no boxes or
    // refreshes recorded, four empty tables, a fixed clock and masters reloaded.
    void init()
    {
        gSettings() = AppSettings();
        // The settings were just replaced by defaults, which drops the database location, so it is
        // set again here.
        m_db->useInSettings();
        gSettings().useAccept = true;
        MsgBox::clearShown();
        m_refreshes.clear();
        for (const char* table : {"ACCEPT_T", "LOG", "TELS", "CUSTOMER"})
            m_dm->DeleteTable(QLatin1String(table));
        // Fixed after the helper timestamps: storeCall at 09:15:30 and storeAccept on the previous
        // day both lie before this now.
        Clock::setFixed(QDateTime(QDate(2026, 3, 2), QTime(9, 40, 17)));
        m_cache = TMasterCache();
        // The cache is reloaded for the fixed date, so a case that changed a master table in the
        // previous run starts from what the database now holds.
        m_cache.loadAll(*m_dm, Clock::now().date());
    }

    void cleanup()
    {
        // Deleting the sheet deletes the card while the fixed clock is still in force, then the
        // clock goes back to real time.
        m_sheet.reset();
        Clock::reset();
    }

    void cleanupTestCase()
    {
        m_dm.reset();
        m_db.reset();
    }

    // Each way of opening a record and what a new record stores as its call.
    void openingStoresTheCall_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("storesCall");
        QTest::newRow("empty support cell of a call") << "call" << true;
        QTest::newRow("new-record button of the list") << "list" << false;
        QTest::newRow("new-record button of a record") << "record" << false;
    }

    // Opens a new record by the chosen way, saves it with a subject, then checks the stored row,
    // the page and, for a call, the call list's support cell.
    void openingStoresTheCall()
    {
        QFETCH(QString, how);
        QFETCH(bool, storesCall);
        const int custNo = storeCustomer("0311112222", "山田商店");
        const int logNo = storeCall("0311112222");
        TfraCust* card = openCard("0311112222");
        if (how == "call") {
            auto* calls = child<QTableView>(card, "sgdLog");
            calls->selectRow(0);
            // Double-clicking column 6, the call's support cell, is simulated by emitting the
            // signal. Row 0 is selected first so the card sees a selected call.
            Q_EMIT calls->doubleClicked(calls->model()->index(0, 6));
        } else if (how == "list") {
            child<QToolButton>(card, "btnActAdd")->click();
        } else {
            // Opens a stored record read only, then uses that record's own new-record button, so
            // the new page comes from a record page rather than from the list.
            card->OpenAcceptTab(storeAccept(custNo, "前回"), QString(), true);
            child<QToolButton>(shownRecord(card), "btnActAdd")->click();
        }
        TfraAccept* frame = shownRecord(card);
        QVERIFY(frame);
        // -1 is the ActNo of a record not yet saved. The caption must equal the rule's caption for
        // (-1, not read only).
        QCOMPARE(frame->ActNo(), -1);
        QCOMPARE(history(card)->tabText(history(card)->currentIndex()),
                 CustCard::acceptCaption(-1, false));
        child<QLineEdit>(frame, "edtTitle")->setText("折り返し");
        child<QPushButton>(frame, "btnSave")->click();
        const QList<QVariantList> rows = acceptRows();
        // In the "record" row two rows exist, and ordering by ACT_NO puts the new one last.
        const QVariantList stored = rows.constLast();
        QCOMPARE(stored.at(5).toString(), QString("折り返し"));
        QCOMPARE(stored.at(7).isNull(), !storesCall);
        if (storesCall) {
            QCOMPARE(stored.at(7).toInt(), logNo);
            // The call list now shows the call's link to the record.
            QTRY_COMPARE(gridText(child<QTableView>(card, "sgdLog"), 0, 6),
                         stored.at(0).toString());
        }
        QCOMPARE(stored.at(8).toInt(), custNo);
        // After saving, the frame takes on the number the database gave the row.
        QCOMPARE(frame->ActNo(), stored.at(0).toInt());
    }

    // A call's support cell that holds a record opens it to read; other text asks for a
    // reload.
    void supportCellOfACall_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("record number")
            << "ACT"
            << "No.ACT B btnActAdd btnActEdit btnActDel" << QStringList();
        QTest::newRow("not a number")
            << "x1"
            << "no record page"
            << QStringList{
                   "Error: 対応履歴の読み込みに失敗しました。対応履歴を再読み込みしてください。"};
    }

    void supportCellOfACall()
    {
        QFETCH(QString, cell);
        QFETCH(QString, mode);
        QFETCH(QStringList, boxes);
        const int custNo = storeCustomer("0311112222", "山田商店");
        storeCall("0311112222");
        const QString actNo = QString::number(storeAccept(custNo, "前回"));
        TfraCust* card = openCard("0311112222");
        auto* calls = child<QTableView>(card, "sgdLog");
        const QModelIndex supportCell = calls->model()->index(0, 6);
        // Writes the cell through the model to set its text. QVERIFY fails the case if the model
        // does not accept edits.
        QVERIFY(calls->model()->setData(supportCell, QString(cell).replace("ACT", actNo)));
        // Answers the error box in the "x1" row; in the number row no box is expected.
        MsgBox::setNextAnswer(MsgBox::Ok);
        Q_EMIT calls->doubleClicked(supportCell);
        QCOMPARE(modeOf(card), QString(mode).replace("ACT", actNo));
        QCOMPARE(MsgBox::shownSoFar(), boxes);
    }

    // The three modes: new, stored read only, stored edited; edit switches, Cancel returns.
    void modes()
    {
        const int custNo = storeCustomer("0311112222", "山田商店");
        const int actNo = storeAccept(custNo, "見積依頼");
        const QString no = QString::number(actNo);
        TfraCust* card = openCard("0311112222");
        // Called directly, so a new page opens in edit mode and its caption begins with the
        // new-record text.
        card->btnActAddClick();
        QCOMPARE(modeOf(card),
                 QString("新 規 E DateTimePicker1 cbxTypeName edtTitle btnSave btnCancel "
                         "richContent"));
        // Opening the stored record switches to its page in read-only mode, with only the record
        // buttons active.
        card->OpenAcceptTab(actNo, QString(), true);
        QCOMPARE(modeOf(card), "No." + no + " B btnActAdd btnActEdit btnActDel");
        TfraAccept* frame = shownRecord(card);
        QCOMPARE(child<QDateEdit>(frame, "DateTimePicker1")->date(), QDate(2026, 3, 1));
        QCOMPARE(child<QTimeEdit>(frame, "DateTimePicker2")->time(), QTime(14, 20));
        // The cache lists start with an empty entry: type "0001" shows as typeNames[1], and result
        // "0002" as resultNames[2].
        QCOMPARE(child<QComboBox>(frame, "cbxTypeName")->currentText(), m_cache.typeNames.at(1));
        QCOMPARE(child<QComboBox>(frame, "cbxResultName")->currentText(),
                 m_cache.resultNames.at(2));
        QCOMPARE(child<QComboBox>(frame, "cbxUserName")->currentText(), QString("管理者"));
        QCOMPARE(child<QTextEdit>(frame, "richContent")->toPlainText(), QString("見積依頼の内容"));

        child<QToolButton>(frame, "btnActEdit")->click();
        QCOMPARE(modeOf(card),
                 "No." + no +
                     " E DateTimePicker1 cbxTypeName edtTitle btnSave btnCancel richContent");
        child<QLineEdit>(frame, "edtTitle")->setText("書きかけ");
        MsgBox::setNextAnswer(MsgBox::Ok); // the typing may go
        child<QPushButton>(frame, "btnCancel")->click();
        // Cancel with the typing discarded returns to read only and reloads the stored values; the
        // next lines check both the field and the row.
        QCOMPARE(modeOf(card), "No." + no + " B btnActAdd btnActEdit btnActDel");
        QCOMPARE(child<QLineEdit>(frame, "edtTitle")->text(), QString("見積依頼"));
        QCOMPARE(acceptRows().constFirst().at(5).toString(), QString("見積依頼"));
    }

    // Saving stores the pickers' date and hours and minutes, the chosen IDs (none for the
    // empty entry), and returns to read only; both support lists are refreshed.
    void saving_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("user");
        QTest::addColumn<QString>("typeId");
        QTest::addColumn<QString>("userId");
        QTest::newRow("new record") << false << 2 << 1 << "0002"
                                    << "admin";
        QTest::newRow("stored record") << true << 1 << 1 << "0001"
                                       << "admin";
        QTest::newRow("empty entries") << true << 0 << 0 << ""
                                       << "";
    }

    // Opens the record editable straight away (-1 opens a new one), sets every picker and field,
    // saves, then checks the row, the mode, the list and the refresh flags.
    void saving()
    {
        QFETCH(bool, stored);
        QFETCH(int, type);
        QFETCH(int, user);
        QFETCH(QString, typeId);
        QFETCH(QString, userId);
        const int custNo = storeCustomer("0311112222", "山田商店");
        TfraCust* card = openCard("0311112222");
        // For a stored record the row is inserted after the card is open, so the card's lists do
        // not contain it yet; opening by number must still find it.
        const int actNo = stored ? storeAccept(custNo, "前回") : -1;
        TfraAccept* frame = card->OpenAcceptTab(actNo, QString(), false);
        child<QDateEdit>(frame, "DateTimePicker1")->setDate(QDate(2025, 12, 31));
        // The 58 seconds are not stored: 2025-12-31 23:59:58 is expected back as 23:59:00.
        child<QTimeEdit>(frame, "DateTimePicker2")->setTime(QTime(23, 59, 58));
        child<QComboBox>(frame, "cbxTypeName")->setCurrentIndex(type);
        // Result index 1 must store m_cache.resultIds[1], the ID at the same position as the
        // chosen name.
        child<QComboBox>(frame, "cbxResultName")->setCurrentIndex(1);
        child<QComboBox>(frame, "cbxUserName")->setCurrentIndex(user);
        child<QLineEdit>(frame, "edtTitle")->setText("修理の依頼");
        child<QTextEdit>(frame, "richContent")->setPlainText("一行目\n二行目");
        child<QPushButton>(frame, "btnSave")->click();

        const QList<QVariantList> rows = acceptRows();
        QCOMPARE(rows.size(), 1);
        const QVariantList& row = rows.constFirst();
        QCOMPARE(row.at(1).toDateTime(), QDateTime(QDate(2025, 12, 31), QTime(23, 59)));
        QCOMPARE(row.at(2).toString(), userId);
        QCOMPARE(row.at(3).toString(), typeId);
        QCOMPARE(row.at(4).toString(), m_cache.resultIds.at(1));
        // Stored with CR LF, as memos and the other stations expect.
        QCOMPARE(row.at(6).toString(), QString("一行目\r\n二行目"));
        QCOMPARE(frame->ActNo(), row.at(0).toInt());
        QCOMPARE(modeOf(card), "No." + row.at(0).toString() + " B btnActAdd btnActEdit btnActDel");
        // QTRY because the support list is re-read off the window's thread; its row 0 column 1
        // holds the subject.
        QTRY_COMPARE(gridText(child<QTableWidget>(card, "sgdAccept"), 0, 1), QString("修理の依頼"));
        QCOMPARE(m_refreshes.size(), 1);
        QVERIFY(m_refreshes.constFirst().supportRecords);
        // The call-history flag is expected only when a new record was saved, even though no call
        // is linked here.
        QCOMPARE(m_refreshes.constFirst().callHistory, !stored);
        QCOMPARE(m_refreshes.constFirst().custNo, custNo);
    }

    // Nothing is stored for a customer not saved yet, nor a subject longer than its column;
    // the record stays in edit mode.
    void savingRefused_data()
    {
        QTest::addColumn<bool>("storedCustomer");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("box");
        QTest::newRow("customer not saved")
            << false << "件名"
            << "Warning: 顧客情報が未登録のため登録できません。顧客情報を先に保存してください。";
        QTest::newRow("subject too long")
            << true << QString(51, QChar(u'あ'))
            << "Warning: 件名が長すぎます。全角50文字（半角100文字）以内で入力してください。";
    }

    void savingRefused()
    {
        QFETCH(bool, storedCustomer);
        QFETCH(QString, title);
        QFETCH(QString, box);
        if (storedCustomer)
            storeCustomer("0311112222", "山田商店");
        TfraCust* card = openCard("0311112222");
        // -1 opens a new record already in edit mode, so the Save button acts straight away.
        TfraAccept* frame = card->OpenAcceptTab(-1, QString(), false);
        child<QLineEdit>(frame, "edtTitle")->setText(title);
        child<QPushButton>(frame, "btnSave")->click();
        QCOMPARE(MsgBox::shownSoFar(), QStringList{box});
        QCOMPARE(acceptRows().size(), 0);
        QCOMPARE(modeOf(card),
                 QString("新 規 E DateTimePicker1 cbxTypeName edtTitle btnSave btnCancel "
                         "richContent"));
    }

    // A type deleted from its master shows as no choice; saving then stores no type.
    void deletedTypeShowsEmpty()
    {
        const int custNo = storeCustomer("0311112222", "山田商店");
        const int actNo = storeAccept(custNo, "古い区分", "0002");
        m_dm->sqlWork2().setSql("update ACCEPT_TYPE set DEL_DT = CURRENT_TIMESTAMP where "
                                "TYPE_ID = '0002'");
        m_dm->sqlWork2().exec();
        m_cache.loadSupportTypes(*m_dm);
        TfraCust* card = openCard("0311112222");
        TfraAccept* frame = card->OpenAcceptTab(actNo, QString(), false);
        QCOMPARE(child<QComboBox>(frame, "cbxTypeName")->currentIndex(), -1);
        child<QPushButton>(frame, "btnSave")->click();
        QCOMPARE(acceptRows().constFirst().at(3).toString(), QString());
        // Clears DEL_DT on every type so later cases, whose init reloads all masters, see the full
        // list again.
        m_dm->sqlWork2().setSql("update ACCEPT_TYPE set DEL_DT = null");
        m_dm->sqlWork2().exec();
    }

    // Cancel on a new record closes its page; the support list becomes the page shown.
    void cancelNewClosesPage()
    {
        storeCustomer("0311112222", "山田商店");
        TfraCust* card = openCard("0311112222");
        // A new record adds a third page: the two fixed pages plus this one.
        card->btnActAddClick();
        QCOMPARE(history(card)->count(), 3);
        child<QPushButton>(shownRecord(card), "btnCancel")->click();
        QTRY_COMPARE(history(card)->count(), 2);
        QCOMPARE(history(card)->currentIndex(), 1);
        // FindActPageIndex(-1) gives -1 once the page of the unsaved record is gone.
        QCOMPARE(card->FindActPageIndex(-1), -1);
    }

    // Deleting from the record's page or from the list removes the record, refreshes the
    // lists and closes its page; Cancel keeps both.
    void deleting_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("answer");
        QTest::newRow("record page, OK") << "record" << int(MsgBox::Ok);
        QTest::newRow("record page, Cancel") << "record" << int(MsgBox::Cancel);
        QTest::newRow("support list, OK") << "list" << int(MsgBox::Ok);
        QTest::newRow("support list, Cancel") << "list" << int(MsgBox::Cancel);
    }

    void deleting()
    {
        QFETCH(QString, from);
        QFETCH(int, answer);
        const int custNo = storeCustomer("0311112222", "山田商店");
        const int actNo = storeAccept(custNo, "唯一");
        TfraCust* card = openCard("0311112222");
        // The record is opened read only first, so in both rows a third page exists whose closing
        // can be checked.
        card->OpenAcceptTab(actNo, QString(), true);
        MsgBox::setNextAnswer(answer);
        if (from == "record") {
            child<QToolButton>(shownRecord(card), "btnActDel")->click();
            QCOMPARE(MsgBox::shownSoFar(),
                     QStringList{"Confirmation: 開いているいる対応内容を削除してよろしいですか？"});
        } else {
            // The list's delete acts on the selected row, so row 0, the only record, is selected
            // first.
            child<QTableWidget>(card, "sgdAccept")->selectRow(0);
            child<QToolButton>(card, "btnActDel")->click();
        }
        const bool deleted = answer == MsgBox::Ok;
        QCOMPARE(acceptRows().size(), deleted ? 0 : 1);
        // With Ok the record's page closes, leaving the two fixed pages; with Cancel three remain.
        // QTRY because the page closes later.
        QTRY_COMPARE(history(card)->count(), deleted ? 2 : 3);
        // The buttons and the grid are read only after the lists have been re-read.
        QTRY_VERIFY(!card->ListsLoading());
        QCOMPARE(child<QToolButton>(card, "btnActEdit")->isEnabled(), !deleted);
        QCOMPARE(child<QToolButton>(card, "btnActDel")->isEnabled(), !deleted);
        // With no records left the support list shows one empty row, so row 0 still exists but is
        // blank.
        QCOMPARE(gridText(child<QTableWidget>(card, "sgdAccept"), 0, 1),
                 deleted ? QString() : QString("唯一"));
        QCOMPARE(m_refreshes.size(), deleted ? 1 : 0);
    }

    // A record already open is activated again, whichever mode it was opened in and is in;
    // the support list's edit button and double-click open the selected record.
    void pageReusedByCaption_data()
    {
        QTest::addColumn<bool>("firstReadOnly");
        QTest::addColumn<bool>("againReadOnly");
        QTest::newRow("read, then edit") << true << false;
        QTest::newRow("edit, then read") << false << true;
        QTest::newRow("read twice") << true << true;
    }

    void pageReusedByCaption()
    {
        QFETCH(bool, firstReadOnly);
        QFETCH(bool, againReadOnly);
        const int custNo = storeCustomer("0311112222", "山田商店");
        const int actNo = storeAccept(custNo, "一件");
        TfraCust* card = openCard("0311112222");
        auto* list = child<QTableWidget>(card, "sgdAccept");
        list->selectRow(0);
        // A double-click on the list opens the selected record read only; the edit button opens it
        // editable.
        if (firstReadOnly)
            Q_EMIT list->cellDoubleClicked(0, 0);
        else
            child<QToolButton>(card, "btnActEdit")->click();
        TfraAccept* first = shownRecord(card);
        QVERIFY(first);
        QCOMPARE(first->ActNo(), actNo);
        QCOMPARE(first->ReadOnly(), firstReadOnly);
        // Moves away to the support list page, so the second open has to activate the record page
        // again.
        history(card)->setCurrentIndex(1);
        card->OpenAcceptTab(actNo, QString(), againReadOnly);
        QCOMPARE(history(card)->count(), 3);
        QCOMPARE(shownRecord(card), first);
        QCOMPARE(first->ReadOnly(), firstReadOnly);
    }

    // A read-only record's page closes when its close area is clicked; an edited one does
    // not, and neither does a click beside the close area.
    void closingByMouse_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("inCloseArea");
        QTest::addColumn<bool>("closes");
        QTest::newRow("read only, close area") << true << true << true;
        QTest::newRow("read only, caption") << true << false << false;
        QTest::newRow("edited, close area") << false << true << false;
    }

    // Two records are opened so that closing the second leaves the first shown. Pages 0 and 1 are
    // the fixed ones, the first record is at 2 and the second at 3.
    void closingByMouse()
    {
        QFETCH(bool, readOnly);
        QFETCH(bool, inCloseArea);
        QFETCH(bool, closes);
        const int custNo = storeCustomer("0311112222", "山田商店");
        const int first = storeAccept(custNo, "一件目");
        const int second = storeAccept(custNo, "二件目");
        TfraCust* card = openCard("0311112222");
        // The sheet is shown so the tab bar has real geometry for hovering and clicking.
        m_sheet->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_sheet.get()));
        card->OpenAcceptTab(first, QString(), true);
        card->OpenAcceptTab(second, QString(), readOnly);
        auto* bar = child<TCustTabBar>(card, "PageHistoryTabs");
        const int index = bar->currentIndex();
        QCOMPARE(index, 3);
        // The close area's centre, or a point 6 pixels inside the tab's top-left corner, which
        // lies on the caption.
        const QPoint at = inCloseArea ? bar->closeZone(index).center()
                                      : bar->tabRect(index).topLeft() + QPoint(6, 6);
        QTest::mouseMove(bar, at);
        // The bar reports hovering over a close area only for a read-only page with the mouse in
        // that area.
        QCOMPARE(bar->hoveringClose(), readOnly && inCloseArea);
        QTest::mouseClick(bar, Qt::LeftButton, {}, at);
        QTRY_COMPARE(history(card)->count(), closes ? 3 : 4);
        QCOMPARE(card->FindActPageIndex(second), closes ? -1 : 3);
        QCOMPARE(shownRecord(card)->ActNo(), closes ? first : second);
        // After the click the hover flag is off whether or not the page closed.
        QVERIFY(!bar->hoveringClose());
    }

    // The caption of a record's page: fifteen characters, then the mode.
    void caption_data()
    {
        QTest::addColumn<int>("actNo");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("caption");
        QTest::newRow("new") << -1 << false << " 新 規           E";
        QTest::newRow("stored, read") << 42 << true << "No.42          B";
        QTest::newRow("long number cut") << 1234567890 << false << "No.1234567890  E";
    }

    void caption()
    {
        QFETCH(int, actNo);
        QFETCH(bool, readOnly);
        QFETCH(QString, caption);
        QCOMPARE(CustCard::acceptCaption(actNo, readOnly), caption);
        // Checks that each expected caption in the table is itself 16 characters long.
        QCOMPARE(caption.size(), 16);
    }
};

// Expands to the program's entry point for this widget test class.
RINGMATE_TEST_MAIN_WIDGETS(TstFraAccept)
#include "tst_fra_accept.moc"
