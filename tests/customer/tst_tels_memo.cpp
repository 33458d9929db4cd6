// The phone-book editor and the call-memo editor on a real database: the modes and their
// buttons, saving (hyphens removed, the customer offer and its three answers, Cancel writes
// nothing), deleting, closing while editing, the customer link, and the memo's 4000-byte
// limit counted in Shift-JIS with CR LF line ends.
#include "codec.h"
#include "db_reads.h"
#include "dm_cmn_u.h"
#include "folders.h"
#include "memo_u.h"
#include "modal_driver.h"
#include "msg_box.h"
#include "search_u.h"
#include "settings.h"
#include "tels_u.h"
#include "temp_database.h"
#include "test_env.h"
#include "text_helpers.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QtTest>

// The tests share one temporary database and one data module across the run. QtTest calls init()
// before each test function and each data row, so every case starts from the same single
// phone-book entry.
class TstTelsMemo : public QObject
{
    Q_OBJECT

private:
    // Created once in initTestCase and registered in the settings before the data module is built.
    // It is released after m_dm, so the module never outlives the database it works on.
    std::unique_ptr<TempDatabase> m_db;
    // Data module used by every window under test and by the count queries. cleanupTestCase resets
    // it before m_db while the database still exists.
    std::unique_ptr<TdmCmn> m_dm;

    // Finds a named control anywhere below the dialog and never returns null. A missing name stops
    // the whole run through qFatal, so a renamed control fails loudly instead of crashing on a
    // null pointer.
    template<typename W>
    static W* child(QWidget* dialog, const char* name)
    {
        W* w = dialog->findChild<W*>(QLatin1String(name));
        if (!w)
            qFatal("no control %s", name);
        return w;
    }

    // Joins the names of the enabled buttons in this fixed list order, so expected strings must
    // follow the same order. A stored number in browse mode gives
    // "btnAdd,btnEdit,btnDelete,btnSearch,btnClose". A button missing from this list is never
    // reported.
    static QString enabledButtons(QWidget* dialog)
    {
        QStringList names;
        for (const char* name : {"btnAdd", "btnEdit", "btnDelete", "btnSearch", "btnOk",
                                 "btnCancel", "btnClose", "btnCustTel"})
            if (child<QPushButton>(dialog, name)->isEnabled())
                names << QLatin1String(name);
        return names.join(',');
    }

    // Same scheme for the four line edits: comma-joined in list order, or an empty string when
    // none is enabled.
    static QString enabledBoxes(QWidget* dialog)
    {
        QStringList names;
        for (const char* name : {"edtTel", "edtCustTel", "edtCaller", "edtReadName"})
            if (child<QLineEdit>(dialog, name)->isEnabled())
                names << QLatin1String(name);
        return names.join(',');
    }

    // Runs a count query on the sqlWork2 connection with bound values, so tests check what was
    // really written rather than what the window shows.
    int count(const QString& sql, const QVariantList& values = {})
    {
        return DbReads::count(m_dm->sqlWork2(), sql, values);
    }

    // As the user types them (the boxes count as edited).
    void type(TfrmTels& tels, const QString& tel, const QString& custTel, const QString& caller)
    {
        // setModified comes after setText because QLineEdit::setText clears the modified flag; in
        // the other order the window would see untouched boxes.
        for (const auto& [box, text] : {std::pair{"edtTel", tel}, std::pair{"edtCustTel", custTel},
                                        std::pair{"edtCaller", caller}}) {
            auto* edit = child<QLineEdit>(&tels, box);
            edit->setText(text);
            edit->setModified(true);
        }
    }

private Q_SLOTS:
    // The order matters: folders, then default settings, then the temporary database is put into
    // the settings before TdmCmn is constructed, and a No answer is queued before InitTables runs.
    void initTestCase()
    {
        Folders::createAtStart();
        gSettings() = AppSettings();
        m_db = std::make_unique<TempDatabase>();
        m_db->useInSettings();
        m_dm = std::make_unique<TdmCmn>();
        MsgBox::setNextAnswer(MsgBox::No);
        m_dm->InitTables();
    }

    // Resets per-test state: clears the recorded messages, turns off the external customer link
    // and speech, and empties LOG, TELS and CUSTOMER. It then stores 0312345678 with name 山田商店 and
    // reading やまだ, so TELS always starts with one row; the refusal tests check that count stays 1.
    void init()
    {
        MsgBox::clearShown();
        gSettings().custDbLink = false;
        gSettings().speakEnabled = false;
        for (const char* table : {"LOG", "TELS", "CUSTOMER"})
            m_dm->DeleteTable(QLatin1String(table));
        m_dm->InsertTels({"0312345678", "0312345678", QStringLiteral("山田商店"), "やまだ"});
    }

    // The data module goes before the database, the reverse of creation.
    void cleanupTestCase()
    {
        m_dm.reset();
        m_db.reset();
    }

    // The boxes and buttons columns use the helper list order. In edit mode edtTel stays disabled
    // while the other three boxes open; in add mode all four open. An unknown number in browse
    // mode drops Edit and Delete.
    void modes_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("boxes");
        QTest::addColumn<QString>("buttons");
        QTest::newRow("browse a stored number") << "0312345678"
                                                << ""
                                                << ""
                                                << "btnAdd,btnEdit,btnDelete,btnSearch,btnClose";
        QTest::newRow("browse a number without a row: empty boxes") << "0399999999"
                                                                    << ""
                                                                    << ""
                                                                    << "btnAdd,btnSearch,btnClose";
        QTest::newRow("edit") << "0312345678"
                              << "btnEdit"
                              << "edtCustTel,edtCaller,edtReadName"
                              << "btnOk,btnCancel,btnCustTel";
        QTest::newRow("add") << "0399999999"
                             << "btnAdd"
                             << "edtTel,edtCustTel,edtCaller,edtReadName"
                             << "btnOk,btnCancel,btnCustTel";
    }

    // An empty action means the window is only loaded and browsed; otherwise the named button is
    // clicked before the enabled states are read.
    void modes()
    {
        QFETCH(QString, number);
        QFETCH(QString, action);
        QFETCH(QString, boxes);
        QFETCH(QString, buttons);
        TfrmTels tels(*m_dm);
        tels.Load(number);
        if (!action.isEmpty())
            child<QPushButton>(&tels, action.toLatin1().constData())->click();
        QCOMPARE(enabledBoxes(&tels), boxes);
        QCOMPARE(enabledButtons(&tels), buttons);
        // For a number with no row, Load leaves edtTel empty rather than showing the requested
        // number.
        if (number == "0399999999")
            QCOMPARE(child<QLineEdit>(&tels, "edtTel")->text(), QString());
    }

    // Saving a new number: the number without hyphens, and the customer offer.
    void saving_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("custTel");
        QTest::addColumn<QString>("caller");
        QTest::addColumn<bool>("link");
        QTest::addColumn<int>("answer"); // 0: no question expected
        // telsRows counts rows for 0355556666 after OK. customers counts CUSTOMER rows that the
        // offer created. mode is the window's mode afterwards.
        QTest::addColumn<int>("telsRows");
        QTest::addColumn<int>("customers");
        QTest::addColumn<QString>("mode");
        // Each row types some form of 0355556666, and saving() queries that digit string, so every
        // form must normalise to it. Here the hyphens go and Yes on the offer makes one customer.
        QTest::newRow("hyphens removed, customer made")
            << "03-5555-6666"
            << "" << QStringLiteral("鈴木") << false << int(MsgBox::Yes) << 1 << 1 << "browse";
        // The representative number, once its hyphens are removed, equals the number itself, so
        // the offer still appears.
        QTest::newRow("no: phone book only") << "0355556666"
                                             << "03-5555-6666" << QStringLiteral("鈴木") << false
                                             << int(MsgBox::No) << 1 << 0 << "browse";
        // Cancel on the offer writes neither the phone-book row nor a customer, and the window
        // keeps adding.
        QTest::newRow("cancel: nothing written, still adding")
            << "0355556666"
            << "" << QStringLiteral("鈴木") << false << int(MsgBox::Cancel) << 0 << 0 << "add";
        QTest::newRow("unknown caller: no offer")
            << "0355556666"
            << "" << QStringLiteral("発信者不明") << false << 0 << 1 << 0 << "browse";
        // A representative number different from the number suppresses the offer; no answer is
        // queued and no message is expected.
        QTest::newRow("another representative number: no offer")
            << "0355556666"
            << "0312345678" << QStringLiteral("鈴木") << false << 0 << 1 << 0 << "browse";
        // With the external customer link on, no offer is made; saving() also checks that
        // btnCustTel is hidden then.
        QTest::newRow("external link on: no offer")
            << "0355556666"
            << "" << QStringLiteral("鈴木") << true << 0 << 1 << 0 << "browse";
        // Full-width digits and full-width hyphens are narrowed and the hyphens dropped, giving
        // 0355556666.
        QTest::newRow("full-width digits and hyphens stored as digits")
            << QStringLiteral("０３－５５５５－６６６６") << "" << QStringLiteral("鈴木") << false
            << int(MsgBox::No) << 1 << 0 << "browse";
        // A blank and a long sound mark in place of hyphens are removed like hyphens.
        QTest::newRow("blanks and long sound marks typed for hyphens")
            << QStringLiteral("03 5555ー6666") << "" << QStringLiteral("鈴木") << false
            << int(MsgBox::No) << 1 << 0 << "browse";
    }

    // What cannot be stored is refused with a message naming it; nothing is written and the
    // window stays in add mode.
    void refusedInput_data()
    {
        // message holds the exact text without the "Warning: " prefix that refusedInput adds.
        // field is the objectName expected to hold focus afterwards.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("caller");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("field");
        // The last character is a capital letter O, and the message quotes it back.
        QTest::newRow("letter in the number")
            << "03-5555-666O" << QStringLiteral("鈴木")
            << QStringLiteral("「電話番号」に使えない文字「O」が含まれています。"
                              "数字とハイフンで入力してください。")
            << "edtTel";
        QTest::newRow("emoji in the name")
            << "0355556666" << QStringLiteral("鈴木😀")
            << QStringLiteral("名前に保存できない文字「😀」が含まれています。"
                              "この文字を削除するか、別の文字に置き換えてください。")
            << "edtCaller";
        // Each あ takes two bytes in Shift-JIS, so 51 of them make 102 bytes, past the 100-byte
        // limit the message gives.
        QTest::newRow("name beyond 100 bytes")
            << "0355556666" << QString(51, QChar(u'あ'))
            << QStringLiteral("名前が長すぎます。全角50文字（半角100文字）以内で入力してください。")
            << "edtCaller";
    }

    // The window is shown and exposed so that focusWidget() reports which box was focused after
    // the refusal.
    void refusedInput()
    {
        QFETCH(QString, typed);
        QFETCH(QString, caller);
        QFETCH(QString, message);
        QFETCH(QString, field);
        TfrmTels tels(*m_dm);
        tels.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tels));
        tels.Load("0399999999");
        child<QPushButton>(&tels, "btnAdd")->click();
        type(tels, typed, "", caller);
        child<QPushButton>(&tels, "btnOk")->click();
        QCOMPARE(MsgBox::shownSoFar(), QStringList{"Warning: " + message});
        QCOMPARE(tels.Mode(), TfrmTels::TMode::Add);
        QCOMPARE(tels.focusWidget()->objectName(), field);
        // Still only the row from init(); nothing was written.
        QCOMPARE(count("select count(*) from TELS"), 1);
    }

    // A name with the wave dash of a Linux input method is stored with the Windows-31J code of
    // that character (81 60), the characters after it unchanged.
    void waveDashStoredAsWindowsDoes()
    {
        TfrmTels tels(*m_dm);
        tels.Load("0399999999");
        child<QPushButton>(&tels, "btnAdd")->click();
        // The typed name uses the wave dash 〜 between the hours.
        const QString name = QStringLiteral("山田様 9時〜17時在席");
        type(tels, "0355556666", "", name);
        // No declines the customer offer, so OK finishes the save.
        MsgBox::setNextAnswer(MsgBox::No);
        child<QPushButton>(&tels, "btnOk")->click();
        const QList<QVariantList> rows = DbReads::rows(
            m_dm->sqlWork2(), "select CALLER from TELS where TEL_NO = '0355556666'", {});
        QCOMPARE(rows.size(), 1);
        // Compares the raw CALLER bytes, so the check covers the stored encoding itself and not
        // just text decoded back.
        QCOMPARE(rows[0][0].toByteArray().toHex(' '),
                 QByteArray("8e 52 93 63 97 6c 20 39 8e 9e 81 60 31 37 8e 9e 8d dd 90 c8"));
        TTels stored;
        QVERIFY(m_dm->GetTels("0355556666", stored));
        // Read back through GetTels, the character comes back as the full-width tilde ～ rather
        // than the typed 〜.
        QCOMPARE(stored.CALLER, QStringLiteral("山田様 9時～17時在席"));
    }

    void saving()
    {
        QFETCH(QString, typed);
        QFETCH(QString, custTel);
        QFETCH(QString, caller);
        QFETCH(bool, link);
        QFETCH(int, answer);
        QFETCH(int, telsRows);
        QFETCH(int, customers);
        QFETCH(QString, mode);
        gSettings().custDbLink = link;
        TfrmTels tels(*m_dm);
        // The button is hidden exactly when the link is on. isVisibleTo is used because this
        // window is never shown.
        QCOMPARE(!child<QPushButton>(&tels, "btnCustTel")->isVisibleTo(&tels), link);
        tels.Load("0399999999");
        child<QPushButton>(&tels, "btnAdd")->click();
        type(tels, typed, custTel, caller);
        // With answer 0 nothing is queued, and exactly zero messages are then expected.
        if (answer)
            MsgBox::setNextAnswer(answer);
        child<QPushButton>(&tels, "btnOk")->click();
        QCOMPARE(MsgBox::shownSoFar().size(), answer ? 1 : 0);
        QCOMPARE(count("select count(*) from TELS where TEL_NO = '0355556666'"), telsRows);
        // A customer made from the entry stores the digit number in both number columns and SEX =
        // -1.
        QCOMPARE(count("select count(*) from CUSTOMER where CUST_TEL_NON = '0355556666' and "
                       "CUST_TEL = '0355556666' and SEX = -1"),
                 customers);
        QCOMPARE(tels.Mode(), mode == "add" ? TfrmTels::TMode::Add : TfrmTels::TMode::Browse);
        // Changed() is true only when a phone-book row was written.
        QCOMPARE(tels.Changed(), telsRows == 1);
        if (telsRows) {
            QCOMPARE(child<QLineEdit>(&tels, "edtTel")->text(), QString("0355556666"));
            // remove() edits the local copy; an empty representative number stays empty, and a
            // hyphenated one is expected in digits.
            QCOMPARE(child<QLineEdit>(&tels, "edtCustTel")->text(), custTel.remove('-'));
        }
    }

    // The reading is kept in the kana the note beside it promises: half-width katakana is
    // widened as the box is left and before it is stored; other text stays as typed.
    void readingStoredInFullWidthKana_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        // The voiced marks join the kana before them into one full-width character, for example ﾀﾞ
        // becomes ダ; the blank is kept.
        QTest::newRow("half-width with voiced marks")
            << QStringLiteral("ﾔﾏﾀﾞ ｼｮｳﾃﾝ") << QStringLiteral("ヤマダ ショウテン");
        QTest::newRow("mixed with hiragana")
            << QStringLiteral("やまだｼｮｳﾃﾝ") << QStringLiteral("やまだショウテン");
        QTest::newRow("hiragana unchanged") << QStringLiteral("すずき") << QStringLiteral("すずき");
        QTest::newRow("latin letters unchanged") << QStringLiteral("ABC") << QStringLiteral("ABC");
    }

    // Both widening paths are checked: leaving the box, then OK on half-width text that never saw
    // editingFinished.
    void readingStoredInFullWidthKana()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        TfrmTels tels(*m_dm);
        tels.Load("0312345678");
        child<QPushButton>(&tels, "btnEdit")->click();
        auto* reading = child<QLineEdit>(&tels, "edtReadName");
        reading->setText(typed);
        // Emitted directly, as leaving the box would emit it.
        Q_EMIT reading->editingFinished();
        QCOMPARE(reading->text(), stored);
        // Half-width text is put back without the signal, so OK must widen it on its own before
        // storing.
        reading->setText(typed);
        MsgBox::setNextAnswer(MsgBox::No); // no customer made of the entry
        child<QPushButton>(&tels, "btnOk")->click();
        // The one message is the customer offer, since the entry has no customer yet.
        QCOMPARE(MsgBox::shownSoFar().size(), 1);
        TTels row;
        QVERIFY(m_dm->GetTels("0312345678", row));
        QCOMPARE(row.READ_NAME, stored);
        QCOMPARE(reading->text(), stored);
    }

    // Cancel restores the loaded values and leaves Changed false. A later real edit saved with No
    // on the offer is stored, sets Changed, and writes no customer.
    void editAndCancel()
    {
        TfrmTels tels(*m_dm);
        tels.Load("0312345678");
        child<QPushButton>(&tels, "btnEdit")->click();
        child<QLineEdit>(&tels, "edtCaller")->setText(QStringLiteral("書き換え"));
        child<QPushButton>(&tels, "btnCancel")->click();
        QCOMPARE(child<QLineEdit>(&tels, "edtCaller")->text(), QStringLiteral("山田商店"));
        QVERIFY(!tels.Changed());
        child<QPushButton>(&tels, "btnEdit")->click();
        child<QLineEdit>(&tels, "edtCaller")->setText(QStringLiteral("山田商店本店"));
        MsgBox::setNextAnswer(MsgBox::No); // not made a customer
        child<QPushButton>(&tels, "btnOk")->click();
        TTels stored;
        QVERIFY(m_dm->GetTels("0312345678", stored));
        QCOMPARE(stored.CALLER, QStringLiteral("山田商店本店"));
        QVERIFY(tels.Changed());
        QCOMPARE(MsgBox::shownSoFar(),
                 QStringList{
                     QStringLiteral("Confirmation: この電話帳データを顧客情報にも登録しますか？")});
        QCOMPARE(count("select count(*) from CUSTOMER"), 0);

        // Once a customer has the number, saving offers nothing.
        TCust cust;
        // Only CUST_TEL is set. That alone is enough for the next Edit and OK, with no changes
        // made, to show no offer.
        cust.CUST_TEL = "0312345678";
        cust.CUST_NAME = QStringLiteral("山田商店");
        m_dm->InsertCustData(cust);
        MsgBox::clearShown();
        child<QPushButton>(&tels, "btnEdit")->click();
        child<QPushButton>(&tels, "btnOk")->click();
        QVERIFY(MsgBox::shownSoFar().isEmpty());
    }

    // Load with an empty number, then Add with only a name typed.
    void emptyNumberRefused()
    {
        TfrmTels tels(*m_dm);
        tels.Load("");
        child<QPushButton>(&tels, "btnAdd")->click();
        child<QLineEdit>(&tels, "edtCaller")->setText(QStringLiteral("番号なし"));
        child<QPushButton>(&tels, "btnOk")->click();
        QCOMPARE(MsgBox::shownSoFar(),
                 QStringList{QStringLiteral("Warning: 電話番号を入力してください。")});
        QCOMPARE(tels.Mode(), TfrmTels::TMode::Add);
        // The refused save leaves only init()'s row.
        QCOMPARE(count("select count(*) from TELS"), 1);
    }

    void deleting_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("rows");
        QTest::newRow("yes") << int(MsgBox::Yes) << 0;
        QTest::newRow("no") << int(MsgBox::No) << 1;
    }

    // Delete from browse mode always asks. Yes removes the only row, clears edtTel and sets
    // Changed; No leaves all of it. The window is in browse mode either way.
    void deleting()
    {
        QFETCH(int, answer);
        QFETCH(int, rows);
        TfrmTels tels(*m_dm);
        tels.Load("0312345678");
        MsgBox::setNextAnswer(answer);
        child<QPushButton>(&tels, "btnDelete")->click();
        QCOMPARE(
            MsgBox::shownSoFar(),
            QStringList{QStringLiteral("Confirmation: このデータを削除してもよろしいですか？")});
        QCOMPARE(count("select count(*) from TELS"), rows);
        QCOMPARE(tels.Changed(), rows == 0);
        QCOMPARE(child<QLineEdit>(&tels, "edtTel")->text().isEmpty(), rows == 0);
        QCOMPARE(tels.Mode(), TfrmTels::TMode::Browse);
    }

    void closingWhileEditing_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closed");
        QTest::newRow("yes closes") << int(MsgBox::Yes) << true;
        QTest::newRow("no stays") << int(MsgBox::No) << false;
    }

    // The window is shown so that isVisible tells whether close() went through; the edit-mode
    // close asks exactly once, whatever the answer.
    void closingWhileEditing()
    {
        QFETCH(int, answer);
        QFETCH(bool, closed);
        TfrmTels tels(*m_dm);
        tels.Load("0312345678");
        tels.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tels));
        child<QPushButton>(&tels, "btnEdit")->click();
        MsgBox::setNextAnswer(answer);
        tels.close();
        QCOMPARE(tels.isVisible(), !closed);
        QCOMPARE(MsgBox::shownSoFar().size(), 1);
    }

    // "顧客情報に関連付けする...": the chosen customer's number; name and reading replaced
    // when both are empty or the user agrees.
    void linkToCustomer_data()
    {
        QTest::addColumn<QString>("caller");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("expectedCaller");
        // No name was typed, so no question is asked and the name becomes the customer's name
        // followed by " (子番号)".
        QTest::newRow("empty: filled") << "" << 0 << QStringLiteral("株式会社テスト (子番号)");
        QTest::newRow("yes: overwritten") << QStringLiteral("旧名") << int(MsgBox::Yes)
                                          << QStringLiteral("株式会社テスト (子番号)");
        QTest::newRow("no: kept") << QStringLiteral("旧名") << int(MsgBox::No)
                                  << QStringLiteral("旧名");
    }

    // A customer with number 0311112222 exists while the window adds 0311113333.
    void linkToCustomer()
    {
        QFETCH(QString, caller);
        QFETCH(int, answer);
        QFETCH(QString, expectedCaller);
        TCust cust;
        cust.CUST_TEL = cust.CUST_TEL_NON = "0311112222";
        cust.CUST_NAME = QStringLiteral("株式会社テスト");
        cust.CUST_KANA = QStringLiteral("カブシキガイシャテスト");
        m_dm->InsertCustData(cust);
        TfrmTels tels(*m_dm);
        tels.Load("");
        child<QPushButton>(&tels, "btnAdd")->click();
        type(tels, "0311113333", "", caller);
        if (answer)
            MsgBox::setNextAnswer(answer);
        bool searched = false;
        // The handler is set up before the click that opens the search. It records whether the
        // search was the customer kind, searches 株式 in the item at index 1, and accepts the
        // result.
        whenModal<TfrmSearch>([&](TfrmSearch* search) {
            searched = search->kind() == TSearchKind::Customers;
            search->findChild<QComboBox*>("cbxItem")->setCurrentIndex(1);
            search->findChild<QLineEdit*>("edtVal")->setText(QStringLiteral("株式"));
            search->findChild<QPushButton*>("btnSearch")->click();
            search->findChild<QPushButton*>("btnOk")->click();
        });
        child<QPushButton>(&tels, "btnCustTel")->click();
        QVERIFY(searched);
        QCOMPARE(child<QLineEdit>(&tels, "edtCustTel")->text(), QString("0311112222"));
        QCOMPARE(child<QLineEdit>(&tels, "edtCaller")->text(), expectedCaller);
        // The overwrite question is asked only when a name was already typed.
        QCOMPARE(MsgBox::shownSoFar().size(), answer ? 1 : 0);
    }

    // OK on the blank row of an empty result chooses nothing: the boxes keep what was typed
    // (the representative number and the name are not wiped, no " (子番号)" appears).
    void emptyLookupResultChangesNothing_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("customer link") << "btnCustTel";
        QTest::newRow("phone-book search") << "btnSearch";
    }

    void emptyLookupResultChangesNothing()
    {
        QFETCH(QString, button);
        TfrmTels tels(*m_dm);
        tels.Load("0312345678");
        // The customer link works only while editing, so Edit is clicked and the name changed
        // first; the check then covers typed text. The phone-book search runs from browse mode.
        if (button == "btnCustTel") {
            child<QPushButton>(&tels, "btnEdit")->click();
            child<QLineEdit>(&tels, "edtCaller")->setText(QStringLiteral("山田商店 本店"));
        }
        const TTels before = tels.Values();
        whenModal<TfrmSearch>([](TfrmSearch* search) {
            search->findChild<QLineEdit*>("edtVal")->setText(QStringLiteral("該当なし"));
            search->findChild<QPushButton*>("btnSearch")->click();
            // A search with no match still shows one blank row, and OK on it must choose nothing.
            QCOMPARE(search->findChild<QTableView*>("sgdMain")->model()->rowCount(), 1);
            search->findChild<QPushButton*>("btnOk")->click();
        });
        child<QPushButton>(&tels, qPrintable(button))->click();
        const TTels after = tels.Values();
        QCOMPARE(after.TEL_NO, before.TEL_NO);
        QCOMPARE(after.CUST_TEL_NON, before.CUST_TEL_NON);
        QCOMPARE(after.CALLER, before.CALLER);
        QCOMPARE(after.READ_NAME, before.READ_NAME);
        QCOMPARE(MsgBox::shownSoFar(), QStringList());
    }

    // "追加(&A)" of a number the phone book holds asks before replacing its entry; No keeps
    // the stored entry and the window adding, Yes replaces it.
    void addingAKnownNumberAsks_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("no: the entry stays") << int(MsgBox::No);
        QTest::newRow("yes: replaced") << int(MsgBox::Yes);
    }

    // The hyphenated number normalises to init()'s 0312345678, and the question quotes the digit
    // form. The name 発信者不明 suppresses the customer offer, leaving the replace question as the only
    // message.
    void addingAKnownNumberAsks()
    {
        QFETCH(int, answer);
        TfrmTels tels(*m_dm);
        tels.Load("");
        child<QPushButton>(&tels, "btnAdd")->click();
        type(tels, "03-1234-5678", "", QStringLiteral("発信者不明"));
        MsgBox::setNextAnswer(answer);
        child<QPushButton>(&tels, "btnOk")->click();
        QCOMPARE(
            MsgBox::shownSoFar(),
            QStringList{QStringLiteral("Confirmation: 電話番号「0312345678」は電話帳に登録済み"
                                       "です。\r\n登録済みの内容を置き換えてよろしいですか？")});
        TTels stored;
        QVERIFY(m_dm->GetTels("0312345678", stored));
        if (answer == MsgBox::No) {
            QCOMPARE(tels.Mode(), TfrmTels::TMode::Add);
            QCOMPARE(stored.CALLER, QStringLiteral("山田商店"));
            QCOMPARE(stored.READ_NAME, QStringLiteral("やまだ"));
        } else {
            QCOMPARE(tels.Mode(), TfrmTels::TMode::Browse);
            QCOMPARE(stored.CALLER, QStringLiteral("発信者不明"));
            // Yes replaces the whole entry, so the reading typed as empty is stored empty.
            QCOMPARE(stored.READ_NAME, QString());
        }
    }

    // "検索(&S)": the chosen phone-book row fills the boxes.
    void searchFillsTheBoxes()
    {
        // The search starts from browse mode with nothing loaded. Item 0 with value 0312 matches
        // init()'s entry, and OK loads it with Edit enabled.
        TfrmTels tels(*m_dm);
        tels.Load("");
        whenModal<TfrmSearch>([](TfrmSearch* search) {
            search->findChild<QComboBox*>("cbxItem")->setCurrentIndex(0);
            search->findChild<QLineEdit*>("edtVal")->setText("0312");
            search->findChild<QPushButton*>("btnSearch")->click();
            search->findChild<QPushButton*>("btnOk")->click();
        });
        child<QPushButton>(&tels, "btnSearch")->click();
        QCOMPARE(tels.Values().TEL_NO, QString("0312345678"));
        QCOMPARE(tels.Values().READ_NAME, QStringLiteral("やまだ"));
        QCOMPARE(tels.Mode(), TfrmTels::TMode::Browse);
        QVERIFY(child<QPushButton>(&tels, "btnEdit")->isEnabled());
    }

    // With nothing connected to readTestRequested, disableUnhandledRequests leaves btnReadTest
    // disabled with the kNoSpeech tip. The second window connects first, so its button stays
    // usable.
    void readingTest()
    {
        TfrmTels tels(*m_dm);
        tels.disableUnhandledRequests();
        QVERIFY(!child<QPushButton>(&tels, "btnReadTest")->isEnabled());
        QCOMPARE(child<QPushButton>(&tels, "btnReadTest")->toolTip(), TfrmTels::kNoSpeech);

        TfrmTels speaking(*m_dm);
        QStringList spoken;
        connect(&speaking, &TfrmTels::readTestRequested, this,
                [&](const QString& reading) { spoken << reading; });
        speaking.disableUnhandledRequests();
        speaking.Load("0312345678");
        child<QPushButton>(&speaking, "btnReadTest")->click();
        // Speech is off from init(), so the first click only warns and nothing is emitted.
        QCOMPARE(
            MsgBox::shownSoFar(),
            QStringList{QStringLiteral("Warning: 音声読上げの設定されていません。環境設定画面で設定"
                                       "してください。")});
        gSettings().speakEnabled = true;
        child<QPushButton>(&speaking, "btnReadTest")->click();
        // With speech on, the click emits the loaded entry's reading once.
        QCOMPARE(spoken, QStringList{QStringLiteral("やまだ")});
    }

    void memoLimit_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("accepted");
        // The count is Sjis::byteLength of memo(). Each line end counts as CR LF, and one is added
        // after the last line: 3998 + 2 = 4000.
        QTest::newRow("3998 + CR LF = 4000") << QString(3998, 'a') << 4000 << true;
        QTest::newRow("3999 + CR LF = 4001") << QString(3999, 'a') << 4001 << false;
        QTest::newRow("double-byte: 1999 x 2 + CR LF = 4000")
            << QString(1999, QChar(0x3042)) << 4000 << true;
        // 1997 + 2 + 1999 + 2 = 4000, the limit exactly.
        QTest::newRow("two lines: 1997 + CR LF + 1999 + CR LF = 4000")
            << QString(1997, 'a') + "\n" + QString(1999, 'b') << 4000 << true;
        // The final newline adds an empty last line with its own CR LF: 1998 + 2 + 1998 + 2 + 2 =
        // 4002.
        QTest::newRow("a last empty line counts: 4002")
            << QString(1998, 'a') + "\n" + QString(1998, 'b') + "\n"
            << 4002 << false;
        QTest::newRow("JIS forms count two bytes: 1999 x 〜 + CR LF = 4000")
            << QString(1999, QChar(u'〜')) << 4000 << true;
        // An empty memo is 0 bytes; no line end is added to nothing.
        QTest::newRow("empty") << QString() << 0 << true;
    }

    // The text is set directly, with no typing limit involved, so only OK's check decides. An
    // accepted memo hides the window, a refused one stays with kTooLong, and logNo stays 42 either
    // way.
    void memoLimit()
    {
        QFETCH(QString, typed);
        QFETCH(int, bytes);
        QFETCH(bool, accepted);
        TfrmMemo memo;
        memo.load(42, QString());
        memo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&memo));
        memo.findChild<QPlainTextEdit*>("memMemo")->setPlainText(typed);
        QCOMPARE(Sjis::byteLength(memo.memo()), bytes);
        memo.findChild<QPushButton*>("BtnOk")->click();
        QCOMPARE(memo.isVisible(), !accepted);
        QCOMPARE(MsgBox::shownSoFar(),
                 accepted ? QStringList() : QStringList{"Warning: " + TfrmMemo::kTooLong});
        QCOMPARE(memo.logNo(), 42);
    }

    // Typing stops where the stored memo would pass the limit (its last line end counted),
    // and the counter says how line ends count; a paste that would not fit is refused at
    // once with the numbers, one that fits goes in.
    void memoLimitWhileTyping_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<bool>("pasteFits");
        QTest::newRow("paste of 5000 into an empty memo")
            << QString() << QString(5000, 'x') << false;
        // 3990 + 8 + 2 = 4000 fits; with 9 pasted characters it becomes 4001.
        QTest::newRow("paste that just fits: 3990 + 8 + CR LF")
            << QString(3990, 'a') << QString(8, 'b') << true;
        QTest::newRow("paste one byte over: 3990 + 9 + CR LF")
            << QString(3990, 'a') << QString(9, 'b') << false;
        // 3990 + 4 + 2 + 3 + 2 = 4001, so the pasted line end tips it over.
        QTest::newRow("pasted line ends count two bytes: 3990 + 4 + LF + 3")
            << QString(3990, 'a') << QStringLiteral("bbbb\nccc") << false;
    }

    void memoLimitWhileTyping()
    {
        QFETCH(QString, before);
        QFETCH(QString, pasted);
        QFETCH(bool, pasteFits);
        TfrmMemo memo;
        memo.load(42, QString());
        memo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&memo));
        auto* text = memo.findChild<QPlainTextEdit*>("memMemo");
        text->setPlainText(before);
        text->setFocus();
        text->moveCursor(QTextCursor::End);
        // Pasting by key sequence goes through the editor's own paste handling, as a user's paste
        // would.
        QGuiApplication::clipboard()->setText(pasted);
        QTest::keySequence(text, QKeySequence::Paste);
        // The size the paste would give is counted like memo(): CR LF lines plus a final CR LF.
        const int after = Sjis::byteLength(CrLfLines(before + pasted) + "\r\n");
        QCOMPARE(text->toPlainText(), pasteFits ? before + pasted : before);
        // The second number is the current memo: before.size() + 2 for its line end, or 0 when
        // empty. This holds for the single-line ASCII before text used here.
        QCOMPARE(MsgBox::shownSoFar(),
                 pasteFits ? QStringList()
                           : QStringList{QStringLiteral(
                                             "Warning: 貼り付けるとメモが%1バイトになり、上限の4000"
                                             "バイトを超えるため貼り付けません。\r\n（いまのメモは"
                                             "%2バイトです。改行は2バイトと数え、最後の行の終わりに"
                                             "も改行が付きます）")
                                             .arg(after)
                                             .arg(before.isEmpty() ? 0 : before.size() + 2)});
        // Typed keys stop at the limit: 3998 characters and the last line end fill it.
        const int room = 3998 - int(text->toPlainText().size());
        // Three presses beyond the free room must be swallowed.
        for (int i = 0; i < room + 3; ++i)
            QTest::keyClick(text, 'z');
        QCOMPARE(text->toPlainText().size(), 3998);
        // Return is refused too, since a new line end would add two bytes past 4000.
        QTest::keyClick(text, Qt::Key_Return);
        QCOMPARE(text->toPlainText().size(), 3998);
        QCOMPARE(memo.findChild<QLabel*>("lblBytes")->text(),
                 QStringLiteral("4000 / 4000 バイト（改行2バイト）"));
        memo.findChild<QPushButton*>("BtnOk")->click();
        QVERIFY(!memo.isVisible());
    }

    // The minus sign an input method types is written as Windows-31J's 817C; a character the
    // code page cannot hold is refused, naming it, and the memo stays open.
    void memoCharacters()
    {
        // The first OK is refused for 😀 and the memo stays open. The second text drops it and is
        // accepted. The encoded bytes, including the added final CR LF, are compared raw.
        TfrmMemo memo;
        memo.load(42, QString());
        memo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&memo));
        auto* text = memo.findChild<QPlainTextEdit*>("memMemo");
        // The character between A and B is the minus sign U+2212.
        text->setPlainText(QStringLiteral("A−B\n了解😀"));
        memo.findChild<QPushButton*>("BtnOk")->click();
        QVERIFY(memo.isVisible());
        QCOMPARE(
            MsgBox::shownSoFar(),
            QStringList{QStringLiteral("Warning: メモに保存できない文字「😀」が含まれています。"
                                       "この文字を削除するか、別の文字に置き換えてください。")});
        text->setPlainText(QStringLiteral("A−B\n了解"));
        memo.findChild<QPushButton*>("BtnOk")->click();
        QVERIFY(!memo.isVisible());
        QCOMPARE(Sjis::encode(memo.memo()).toHex(' '),
                 QByteArray("41 81 7c 42 0d 0a 97 b9 89 f0 0d 0a"));
    }

    // Closing the memo without OK (取消, Esc, the close box) after typing asks first; Cancel
    // keeps the window and the text. An untouched memo closes without a question.
    void memoClosingAsksWhenChanged_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("typed");
        QTest::addColumn<int>("answer");
        QTest::newRow("取消, typed, cancel") << "BtnCancel" << true << int(MsgBox::Cancel);
        QTest::newRow("Esc, typed, cancel") << "Esc" << true << int(MsgBox::Cancel);
        // Ok on the question lets the close go through.
        QTest::newRow("close box, typed, ok") << "close" << true << int(MsgBox::Ok);
        // An untouched memo asks nothing, so no answer is queued.
        QTest::newRow("取消, untouched") << "BtnCancel" << false << 0;
    }

    void memoClosingAsksWhenChanged()
    {
        QFETCH(QString, how);
        QFETCH(bool, typed);
        QFETCH(int, answer);
        TfrmMemo memo;
        // Loaded in stored form with CR LF; the editor shows it without the final line end, so
        // typed text joins the first line directly.
        memo.load(9, QStringLiteral("前のメモ\r\n"));
        memo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&memo));
        auto* text = memo.findChild<QPlainTextEdit*>("memMemo");
        if (typed) {
            text->moveCursor(QTextCursor::End);
            text->insertPlainText(QStringLiteral("、折り返し"));
        }
        if (answer)
            MsgBox::setNextAnswer(answer);
        if (how == "Esc")
            QTest::keyClick(&memo, Qt::Key_Escape);
        else if (how == "close")
            memo.close();
        else
            memo.findChild<QPushButton*>(how)->click();
        QCOMPARE(MsgBox::shownSoFar().size(), typed ? 1 : 0);
        // Only Cancel keeps the window; Ok and the untouched case close it.
        const bool kept = answer == MsgBox::Cancel;
        QCOMPARE(memo.isVisible(), kept);
        if (kept)
            QCOMPARE(text->toPlainText(), QStringLiteral("前のメモ、折り返し"));
    }

    // A stored memo comes back as it was: its line ends stay CR LF, no line is added.
    void memoRoundTrip()
    {
        // load turns CR LF into plain line breaks and drops the final one for the editor. memo()
        // adds them back, giving exactly the stored string.
        TfrmMemo memo;
        memo.load(7, "first\r\nsecond\r\n");
        QCOMPARE(memo.findChild<QPlainTextEdit*>("memMemo")->toPlainText(), "first\nsecond");
        QCOMPARE(memo.memo(), QString("first\r\nsecond\r\n"));
    }
};

// The class is declared in this .cpp file, so its Q_OBJECT meta-object code comes from the
// generated tst_tels_memo.moc that is included after this macro.
RINGMATE_TEST_MAIN_WIDGETS(TstTelsMemo)
#include "tst_tels_memo.moc"
