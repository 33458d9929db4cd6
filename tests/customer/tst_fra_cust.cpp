// The customer card on an offscreen page, against a real embedded database.
#include "clock.h"
#include "codec.h"
#include "cust_card_rules.h"
#include "db_reads.h"
#include "diag_log.h"
#include "dm_cmn_u.h"
#include "fb_client.h"
#include "folders.h"
#include "fra_cust_u.h"
#include "ini_file.h"
#include "msg_box.h"
#include "settings.h"
#include "temp_database.h"
#include "test_env.h"

#include <QApplication>
#include <QBuffer>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>

// The main window's side of the card: what it hands the card at creation, and what the
// card asks of it by its signals.
struct TestHost
{
    // Numbers the card asked to open, from openCustomerRequested; duplicateRepresentativeNumber
    // expects the existing key here after a Yes.
    QStringList opened;
    int closeRequests = 0;
    QList<TUpTable> refreshes;
    // Passed to the card as the logged-in user ID; saveNewCustomer sets "u2" and expects the
    // person combo at that ID's position.
    QString loggedIn;
    QStringList telBooks;
    // One entry per memoRequested, joined as "logNo|memo|custTelNon" so a case compares a whole
    // request as one string.
    QStringList memos;
    int searches = 0;
    QList<bool> callPageShown;

    // User names and IDs are parallel lists led by an empty entry, so combo index 0 means no user,
    // index 1 is "u1" and index 2 is "u2". The 8x8 grey pixmap is the card's placeholder picture.
    TCustCardSetup setup() const
    {
        TCustCardSetup s;
        s.userNames = QStringList{QString(), "佐藤", "鈴木"};
        s.userIds = QStringList{QString(), "u1", "u2"};
        s.loggedInUserId = loggedIn;
        s.placeholder = QPixmap(8, 8);
        s.placeholder.fill(Qt::gray);
        return s;
    }

    // Records every request the card sends. disableUnhandledRequests is called after the
    // connections, so requests that now have a receiver stay enabled; requestsNobodyHandles checks
    // this through the search button.
    void watch(TfraCust* card)
    {
        QObject::connect(card, &TfraCust::openCustomerRequested,
                         [this](const QString& number) { opened << number; });
        QObject::connect(card, &TfraCust::closeRequested, [this] { ++closeRequests; });
        QObject::connect(card, &TfraCust::dataChanged,
                         [this](const TUpTable& flags) { refreshes << flags; });
        QObject::connect(card, &TfraCust::searchRequested, [this] { ++searches; });
        QObject::connect(card, &TfraCust::telBookRequested,
                         [this](const QString& telNo) { telBooks << telNo; });
        QObject::connect(card, &TfraCust::memoRequested,
                         [this](int logNo, const QString& memo, const QString& custTelNon) {
                             memos << QString("%1|%2|%3").arg(logNo).arg(memo, custTelNon);
                         });
        QObject::connect(card, &TfraCust::callPageShownChanged,
                         [this](bool shown) { callPageShown << shown; });
        card->disableUnhandledRequests();
    }
};

// Takes the URLs the desktop would open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // URLs handed to the desktop during a case; init clears them.
    QList<QUrl> urls;
    // Invokable by name, so QDesktopServices::setUrlHandler can route a scheme here and the URL is
    // recorded instead of opened.
    Q_INVOKABLE void open(const QUrl& url) { urls << url; }
};

// Qt Test fixture for the customer card. Its database is created in init when missing and dropped
// in cleanup after a schema change, so cases share it otherwise.
class TstFraCust : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<TdmCmn> m_dm;
    std::unique_ptr<QWidget> m_sheet;
    TestHost m_host;
    UrlCatcher m_urls;
    // Set by postalCode after it creates postal tables. cleanup then drops the data module and
    // database, and the next init builds clean ones.
    bool m_schemaChanged = false;

    // A card whose owner handles every request (`watched`), or none.
    TfraCust* openCard(const QString& number, bool watched = true)
    {
        m_sheet = std::make_unique<QWidget>();
        m_sheet->resize(900, 700);
        // Replacing the sheet deletes any previous card, so only the card returned last is alive.
        auto* card = new TfraCust(m_sheet.get(), m_host.setup(), m_dm.get(), number);
        // The lists are read off the window's thread; the cases start with them filled.
        if (!QTest::qWaitFor([card] { return !card->ListsLoading(); }, 10000))
            qWarning("the card's lists were not read in time");
        // An unwatched card has nothing connected, so disableUnhandledRequests leaves its requests
        // with no receiver.
        if (watched)
            m_host.watch(card);
        else
            card->disableUnhandledRequests();
        return card;
    }

    // Looks up a control on the card by type and object name; qFatal ends the run when it is
    // missing.
    template<typename W>
    W* child(TfraCust* card, const char* name)
    {
        W* w = card->findChild<W*>(QLatin1String(name));
        if (!w)
            qFatal("no control %s", name);
        return w;
    }

    // CUST_TEL keeps the text as given and CUST_TEL_NON drops the hyphens: "03-1234-5678" is
    // stored with key "0312345678". No phone-book row is written here; storeTels does that.
    int storeCustomer(const QString& tel, const QString& name)
    {
        TCust c;
        c.CUST_TEL = tel;
        c.CUST_TEL_NON = QString(tel).remove('-');
        c.CUST_NAME = name;
        c.SEX = 1;
        return m_dm->InsertCustData(c);
    }

    void storeTels(const QString& telNo, const QString& custTelNon, const QString& caller)
    {
        TTels t;
        t.TEL_NO = telNo;
        t.CUST_TEL_NON = custTelNon;
        t.CALLER = caller;
        m_dm->InsertTels(t);
    }

    // An incoming call on port 3 at the given time, with an optional memo. It returns the log
    // number the card's lists and memo requests refer to.
    int storeCall(const QString& telNo, const QDateTime& at, const QString& memo = QString())
    {
        TLog log;
        log.DT_FROM = at;
        log.TEL_NO = telNo;
        log.TEL_TYPE = "着信";
        log.TEL_MEMO = memo;
        log.PORT_NO = 3;
        return m_dm->InsertLog(log);
    }

    // logNo above zero links the record to that call; 0 or -1 stores an empty LOG_NO.
    int storeAccept(int custNo, int logNo, const QString& title)
    {
        TAccept a;
        a.ACT_DT = QDateTime(QDate(2026, 1, 5), QTime(10, 0));
        a.TITLE = title;
        a.CONTENT = title + "の内容";
        a.CUST_NO = QString::number(custNo);
        a.LOG_NO = logNo > 0 ? QString::number(logNo) : QString();
        return m_dm->InsertAccept(a);
    }

    // Runs a counting query with bound values on the data module's work query.
    int count(const QString& sql, const QVariantList& values = {})
    {
        return DbReads::count(m_dm->sqlWork2(), sql, values);
    }

    // As the user types them (the boxes count as edited).
    void fillNewCard(TfraCust* card, const QString& tel, const QString& name)
    {
        // QLineEdit::setText clears the modified flag, so it is set again. The card then treats
        // the text as typed, which numberStoredBeforeTheChecksIsKept shows decides whether the
        // number is checked.
        for (const auto& [box, text] : {std::pair{"edtTel", tel}, std::pair{"edtCustName", name}}) {
            auto* edit = child<QLineEdit>(card, box);
            edit->setText(text);
            edit->setModified(true);
        }
    }

    // What an input method does when the user confirms a conversion.
    static void commit(QWidget* field, const QString& text)
    {
        // Sends only a commit string with no preedit, as after a confirmed conversion.
        // readingFromName relies on the card filling the reading from committed text.
        QInputMethodEvent event;
        event.setCommitString(text);
        QApplication::sendEvent(field, &event);
    }

    // The text of a cell and the rows of a list, whether its grid holds items or shows a
    // model's rows.
    static QString gridText(QTableView* grid, int row, int column)
    {
        return grid->model()->index(row, column).data().toString();
    }

    // Counts model rows, which includes a blank row when a list has no data.
    static int gridRows(QTableView* grid) { return grid->model()->rowCount(); }

private Q_SLOTS:
    void initTestCase()
    {
        Folders::createAtStart();
        // Routes the four schemes to m_urls, so the map, home-page and mail buttons record a URL
        // instead of starting a program.
        for (const char* scheme : {"http", "https", "mailto", "file"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), &m_urls, "open");
    }

    // One database serves every case: each starts from empty customer tables. A case that
    // changes the schema asks for a fresh database afterwards.
    void init()
    {
        // Default settings for each case; the database location is set again further down because
        // this reset drops it.
        gSettings() = AppSettings();
        MsgBox::clearShown();
        m_host = TestHost();
        m_urls.urls.clear();
        // The database and data module are built on the first case and again after a case that
        // changed the schema.
        if (!m_dm) {
            m_db = std::make_unique<TempDatabase>();
            m_db->useInSettings();
            m_dm = std::make_unique<TdmCmn>();
            MsgBox::setNextAnswer(MsgBox::No);
            m_dm->InitTables();
            // Clears boxes shown while the tables were created, so they do not count in the case.
            MsgBox::clearShown();
        }
        m_db->useInSettings();
        // Support records are off by default; the cases that need the support list turn them on.
        gSettings().useAccept = false;
        // Empties the four customer tables in this order before each case.
        for (const char* table : {"ACCEPT_T", "LOG", "TELS", "CUSTOMER"})
            m_dm->DeleteTable(QLatin1String(table));
    }

    void cleanup()
    {
        m_sheet.reset();
        // Only a schema change drops the database; other cases keep it for the next one.
        if (m_schemaChanged) {
            m_dm.reset();
            m_db.reset();
            m_schemaChanged = false;
        }
    }

    void cleanupTestCase()
    {
        // Removes the handlers so m_urls, which is about to go, is no longer called.
        for (const char* scheme : {"http", "https", "mailto", "file"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
        m_dm.reset();
        m_db.reset();
    }

    void opening_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("shownTel");
        // The related number 09011112222 is found through its phone-book row, whose CUST_TEL_NON
        // leads to the customer key; the box then shows the stored hyphenated number.
        QTest::newRow("related number shows its customer") << "09011112222" << true << "0312345678"
                                                           << "0312345678     B"
                                                           << "03-1234-5678";
        QTest::newRow("representative number") << "0312345678" << true << "0312345678"
                                               << "0312345678     B"
                                               << "03-1234-5678";
        // An unknown number keeps its text as the key, but the caption drops the hyphen: "0599-11"
        // shows as "059911" padded to 15, then E.
        QTest::newRow("unknown number gives an edit card") << "0599-11" << false << "0599-11"
                                                           << "059911         E"
                                                           << "0599-11";
        // A phone-book row whose CUST_TEL_NON has no customer still gives an edit card under the
        // opened number.
        QTest::newRow("phone-book row of no customer") << "0455556666" << false << "0455556666"
                                                       << "0455556666     E"
                                                       << "0455556666";
        QTest::newRow("phone-book row without a representative number") << "0466" << false << "0466"
                                                                        << "0466           E"
                                                                        << "0466";
        QTest::newRow("empty number gives a blank card") << "" << false << ""
                                                         << " 新 規           E"
                                                         << "";
        // A 19-digit number is cut to its first 15 characters in the caption, leaving no room for
        // padding before E.
        QTest::newRow("long number cut to fifteen")
            << "0123456789012345678" << false << "0123456789012345678"
            << "012345678901234E"
            << "0123456789012345678";
    }

    void opening()
    {
        QFETCH(QString, number);
        QFETCH(bool, stored);
        QFETCH(QString, key);
        QFETCH(QString, caption);
        QFETCH(QString, shownTel);
        // One stored customer and three phone-book rows: one leading to it, one with a key of no
        // customer, and one with an empty key.
        const int custNo = storeCustomer("03-1234-5678", "山田商店");
        storeTels("09011112222", "0312345678", "山田商店");
        storeTels("0455556666", "0455556666", "発信者不明");
        storeTels("0466", "", "名無し");
        TfraCust* card = openCard(number);
        QCOMPARE(card->objectName(), QString("fraCust"));
        // -1 marks a card with no stored customer.
        QCOMPARE(card->CustNo(), stored ? custNo : -1);
        QCOMPARE(card->CustKey(), key);
        QCOMPARE(card->OpeningNumber(), number);
        QCOMPARE(card->Caption(), caption);
        // A stored customer opens in browse mode with OK disabled and fields read only; any other
        // number opens in edit mode.
        QCOMPARE(card->Mode(), stored ? TfraCust::TCustMode::Browse : TfraCust::TCustMode::Edit);
        QCOMPARE(child<QLineEdit>(card, "edtTel")->text(), shownTel);
        QCOMPARE(child<QLineEdit>(card, "edtCustName")->text(),
                 stored ? QString("山田商店") : QString());
        QCOMPARE(child<QPushButton>(card, "btnOk")->isEnabled(), !stored);
        QCOMPARE(child<QToolButton>(card, "btnEdit")->isEnabled(), stored);
        QCOMPARE(child<QLineEdit>(card, "edtCustName")->isReadOnly(), stored);
        QCOMPARE(child<QComboBox>(card, "cbxSex")->isEnabled(), !stored);
        // The number panel shows the key rather than the opened number.
        QCOMPARE(child<QLabel>(card, "pnlTel")->text(), key);
        auto* tels = child<QTableWidget>(card, "sgdTels");
        // The related-number grid holds one row in every case, empty when nothing belongs to the
        // key. Row 0 shows the related number for the stored customer and the phone-book number
        // for key 0455556666.
        QCOMPARE(tels->rowCount(), 1);
        QCOMPARE(gridText(tels, 0, 0),
                 stored ? QString("09011112222") : (key == "0455556666" ? key : QString()));
    }

    // Browse mode draws fields in the tip colour and edit mode in the normal base colour. OK and
    // Cancel take fixed button colours, and a focused field turns pink until Return moves the
    // focus on.
    void modeColours()
    {
        storeCustomer("0311", "甲");
        TfraCust* card = openCard("0311");
        auto* ok = child<QPushButton>(card, "btnOk");
        auto* name = child<QLineEdit>(card, "edtCustName");
        QCOMPARE(name->palette().color(QPalette::Base),
                 QApplication::palette().color(QPalette::ToolTipBase));
        child<QToolButton>(card, "btnEdit")->click();
        QCOMPARE(card->Mode(), TfraCust::TCustMode::Edit);
        QVERIFY(card->Caption().endsWith('E'));
        QVERIFY(ok->isEnabled());
        QCOMPARE(ok->palette().color(QPalette::Button), QColor(128, 255, 0));
        QCOMPARE(child<QPushButton>(card, "btnCancel")->palette().color(QPalette::Button),
                 QColor(255, 255, 96));
        // Delete is unavailable while editing.
        QVERIFY(!child<QToolButton>(card, "btnDelete")->isEnabled());
        QCOMPARE(name->palette().color(QPalette::Base),
                 QApplication::palette().color(QPalette::Base));
        QVERIFY(!child<QPlainTextEdit>(card, "memOthers")->isReadOnly());

        // Shown so the field can take focus, which drives the focus colour.
        m_sheet->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_sheet.get()));
        name->setFocus();
        QTRY_COMPARE(name->palette().color(QPalette::Base), QColor(255, 200, 200));
        // Return in a field moves the focus on, and the field goes back to the edit-mode base
        // colour.
        QTest::keyClick(name, Qt::Key_Return);
        QTRY_VERIFY(!name->hasFocus());
        QCOMPARE(name->palette().color(QPalette::Base),
                 QApplication::palette().color(QPalette::Base));
    }

    // What the fields draw, read from the widgets: the info-tip colour while browsing, the
    // window colour while editing; the birth-date picker included.
    void fieldsDrawTheModeColour_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("name") << "edtCustName";
        QTest::newRow("representative number") << "edtTel";
        QTest::newRow("birth date") << "dtpCustBirth";
    }

    // Compares rendered pixels instead of palettes, so a field that paints its own background,
    // such as the birth-date picker, is covered too.
    void fieldsDrawTheModeColour()
    {
        QFETCH(QString, field);
        storeCustomer("0311", "甲");
        TfraCust* card = openCard("0311");
        m_sheet->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_sheet.get()));
        auto* widget = card->findChild<QWidget*>(field);
        QVERIFY(widget);
        // Right of any text, inside the frame.
        const auto drawn = [widget] {
            return widget->grab().toImage().pixelColor(widget->width() - 30, widget->height() / 2);
        };
        QCOMPARE(drawn(), QApplication::palette().color(QPalette::ToolTipBase));
        child<QToolButton>(card, "btnEdit")->click();
        QCOMPARE(drawn(), QApplication::palette().color(QPalette::Base));
    }

    // The splitter's first width is written out when the card goes and restored when the next card
    // opens.
    void supportListWidthKept()
    {
        gSettings().useAccept = true;
        TfraCust* card = openCard("");
        m_sheet->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_sheet.get()));
        auto* splitter = child<QSplitter>(card, "splAccept");
        // The splitter may adjust the asked sizes, so the width it actually gives is what is
        // compared afterwards.
        splitter->setSizes({310, 400});
        const int width = splitter->sizes().constFirst();
        // Deleting the sheet deletes the card, which is when the width reaches the settings file
        // and gSettings.
        m_sheet.reset();
        QCOMPARE(IniRead("CUST_FRAME", "ACT_WIDTH"), QString::number(width));
        QCOMPARE(gSettings().custActWidth, width);
        card = openCard("");
        m_sheet->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_sheet.get()));
        QCOMPARE(child<QSplitter>(card, "splAccept")->sizes().constFirst(), width);
    }

    void unwritableSettingsDoNotEndTheProgram()
    {
        gSettings().useAccept = true;
        openCard("");
        const QString settings = Folders::settingsFile();
        QFile::remove(settings);
        QVERIFY(QDir().mkpath(settings)); // a folder where the file should be: no write succeeds
        // Deleting the card tries to write the settings. The case passes if the program is still
        // running afterwards.
        m_sheet.reset();
        // The folder is removed so later cases can write the settings file again.
        QVERIFY(QDir(settings).removeRecursively());
    }

    void duplicateRepresentativeNumber_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<int>("answer");
        QTest::newRow("same number, yes opens it") << "0312345678" << false << int(MsgBox::Yes);
        // Hyphens are removed before comparing, so "03-1234-5678" clashes with the stored
        // "0312345678".
        QTest::newRow("hyphens removed, no") << "03-1234-5678" << false << int(MsgBox::No);
        // A customer with DEL_DT set still blocks the number.
        QTest::newRow("soft-deleted customer") << "03-12345678" << true << int(MsgBox::Yes);
    }

    void duplicateRepresentativeNumber()
    {
        QFETCH(QString, typed);
        QFETCH(bool, deleted);
        QFETCH(int, answer);
        const int existing = storeCustomer("0312345678", "既存");
        if (deleted)
            m_dm->ExecSql("update CUSTOMER set DEL_DT = CURRENT_TIMESTAMP where CUST_NO = ?",
                          {existing});
        TfraCust* card = openCard("");
        fillNewCard(card, typed, "新しい顧客");
        MsgBox::setNextAnswer(answer);
        child<QPushButton>(card, "btnOk")->click();
        // The new customer is not inserted: one row stays in CUSTOMER, and the card stays new and
        // editable.
        QCOMPARE(count("select count(*) from CUSTOMER"), 1);
        QCOMPARE(card->CustNo(), -1);
        QCOMPARE(card->Mode(), TfraCust::TCustMode::Edit);
        QCOMPARE(MsgBox::shownSoFar().size(), 1);
        QVERIFY(MsgBox::shownSoFar().constFirst().contains("既に同じ代表電話番号が存在するため"));
        // Yes asks the owner to open the existing customer by its key; No asks nothing.
        QCOMPARE(m_host.opened, answer == MsgBox::Yes ? QStringList{"0312345678"} : QStringList{});
    }

    void saveNewCustomer_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("telNon");
        QTest::newRow("hyphens") << "03-9876-5432"
                                 << "03-9876-5432"
                                 << "0398765432";
        // Full-width digits and the full-width hyphen are stored as ASCII, so "０３－９８７６－５４３２"
        // becomes "03-9876-5432".
        QTest::newRow("full-width digits and hyphens as ASCII")
            << QStringLiteral("０３－９８７６－５４３２") << "03-9876-5432"
            << "0398765432";
        // A half-width and a full-width blank are both dropped, so the stored number has no
        // separators.
        QTest::newRow("blanks dropped") << QStringLiteral("03 9876　5432") << "0398765432"
                                        << "0398765432";
    }

    void saveNewCustomer()
    {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        QFETCH(QString, telNon);
        m_host.loggedIn = "u2";
        TfraCust* card = openCard("");
        // The logged-in "u2" is preselected as the person in charge at its list position, 2.
        QCOMPARE(child<QComboBox>(card, "cbxTantou")->currentIndex(), 2);
        fillNewCard(card, typed, "佐々木商会");
        child<QComboBox>(card, "cbxSex")->setCurrentIndex(2);
        child<QPlainTextEdit>(card, "memOthers")->setPlainText("備考\n二行目");
        // Counts caption changes from here on; saving must change the caption exactly once.
        QSignalSpy captions(card, &TfraCust::captionChanged);
        child<QPushButton>(card, "btnOk")->click();
        QVERIFY(MsgBox::shownSoFar().isEmpty());
        QVERIFY(card->CustNo() > 0);
        QCOMPARE(card->CustKey(), telNon);
        QCOMPARE(card->Mode(), TfraCust::TCustMode::Browse);
        QCOMPARE(captions.size(), 1);
        // Worked example: key "0398765432" has 10 characters, padded with 5 spaces to 15, then B
        // for browse.
        QCOMPARE(card->Caption(), (telNon + QString(15, ' ')).left(15) + "B");
        TCust read;
        QVERIFY(m_dm->GetCustData(telNon, read));
        QCOMPARE(read.CUST_TEL, written);
        QCOMPARE(child<QLineEdit>(card, "edtTel")->text(), written);
        QCOMPARE(read.CUST_NAME, QString("佐々木商会"));
        QCOMPARE(read.SEX, qint16(2));
        QCOMPARE(read.USERID, QString("u2"));
        // Stored with CR LF but shown with LF, so the box does not gain extra line breaks after
        // saving.
        QCOMPARE(read.OTHERS, QString("備考\r\n二行目"));
        QCOMPARE(child<QPlainTextEdit>(card, "memOthers")->toPlainText(), QString("備考\n二行目"));
        QVERIFY2(!read.BIRTH_DT.isValid(), "a birth date never touched stays null");
        QByteArray picture, format;
        QVERIFY2(!m_dm->LoadImage("CUSTOMER", "AVATER", read.CUST_NO, "CUST_NO", picture, format),
                 "the placeholder is never stored as the customer's picture");
    }

    void birthDate_data()
    {
        QTest::addColumn<QDate>("chosen");
        QTest::addColumn<bool>("cleared");
        QTest::addColumn<QDate>("stored");
        QTest::newRow("chosen") << QDate(1980, 5, 17) << false << QDate(1980, 5, 17);
        QTest::newRow("chosen then cleared with Delete") << QDate(1990, 1, 1) << true << QDate();
    }

    // The picker holds some date at all times, so BirthDateSet is what says whether a birth date
    // exists. It starts unset with blank text for a customer stored without one.
    void birthDate()
    {
        QFETCH(QDate, chosen);
        QFETCH(bool, cleared);
        QFETCH(QDate, stored);
        storeCustomer("0322", "乙");
        TfraCust* card = openCard("0322");
        auto* picker = child<QDateEdit>(card, "dtpCustBirth");
        QVERIFY(!card->BirthDateSet());
        QCOMPARE(picker->text().trimmed(), QString());
        child<QToolButton>(card, "btnEdit")->click();
        picker->setDate(chosen);
        QVERIFY(card->BirthDateSet());
        QCOMPARE(picker->text(), chosen.toString("yyyy/MM/dd"));
        // The age panel fills as soon as a date is chosen.
        QVERIFY(!child<QLabel>(card, "pnlAge")->text().isEmpty());
        if (cleared)
            QTest::keyClick(picker, Qt::Key_Delete);
        child<QPushButton>(card, "btnOk")->click();
        TCust read;
        QVERIFY(m_dm->GetCustData("0322", read));
        QCOMPARE(read.BIRTH_DT, stored);
        // Reloading from the database shows whether the stored value comes back as set or unset.
        card->LoadCust("0322");
        QCOMPARE(card->BirthDateSet(), stored.isValid());
    }

    // A birth date typed in one go is taken when the field is left; a date after today has
    // no age and is refused on saving.
    void typedBirthDate_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("age");
        QTest::addColumn<bool>("saved");
        QTest::newRow("yyyymmdd") << "19750401" << QDate(1975, 4, 1) << "51" << true;
        QTest::newRow("yyyy/mm/dd") << "1975/04/01" << QDate(1975, 4, 1) << "51" << true;
        QTest::newRow("yy/mm/dd") << "75/4/1" << QDate(1975, 4, 1) << "51" << true;
        QTest::newRow("after today") << "20270101" << QDate(2027, 1, 1) << "" << false;
    }

    // The clock is fixed so the age and the "after today" check do not depend on the real date.
    void typedBirthDate()
    {
        QFETCH(QString, typed);
        QFETCH(QDate, date);
        QFETCH(QString, age);
        QFETCH(bool, saved);
        Clock::setFixed(QDateTime(QDate(2026, 7, 20), QTime(10, 0)));
        storeCustomer("0322", "乙");
        TfraCust* card = openCard("0322");
        // Shown so focus can move; the typed text is read when focus leaves the picker.
        m_sheet->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_sheet.get()));
        child<QToolButton>(card, "btnEdit")->click();
        auto* picker = child<QDateEdit>(card, "dtpCustBirth");
        picker->setFocus();
        QTest::keyClicks(picker, typed);
        // Moving the focus to the address field is what makes the picker parse the typed text.
        child<QLineEdit>(card, "edtAddress")->setFocus();
        QVERIFY(card->BirthDateSet());
        QCOMPARE(picker->date(), date);
        QCOMPARE(picker->text(), date.toString("yyyy/MM/dd"));
        QCOMPARE(child<QLabel>(card, "pnlAge")->text(), age);
        child<QPushButton>(card, "btnOk")->click();
        // The refused date gives exactly one warning, and the stored birth date stays null.
        QCOMPARE(MsgBox::shownSoFar(),
                 saved ? QStringList()
                       : QStringList{"Warning: 生年月日に今日より後の日付は入力できません。"});
        TCust read;
        QVERIFY(m_dm->GetCustData("0322", read));
        QCOMPARE(read.BIRTH_DT, saved ? date : QDate());
        Clock::reset();
    }

    // Clicking the picker's right edge opens its calendar on the fixed month, July 2026. Closing
    // the calendar without choosing leaves the birth date unset.
    void calendarOfAnEmptyBirthDateOpensOnToday()
    {
        Clock::setFixed(QDateTime(QDate(2026, 7, 20), QTime(10, 0)));
        TfraCust* card = openCard("");
        m_sheet->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_sheet.get()));
        auto* picker = child<QDateEdit>(card, "dtpCustBirth");
        QTest::mouseClick(picker, Qt::LeftButton, {},
                          QPoint(picker->width() - 6, picker->height() / 2));
        QCalendarWidget* calendar = picker->calendarWidget();
        QTRY_VERIFY(calendar->isVisible());
        QCOMPARE(calendar->yearShown(), 2026);
        QCOMPARE(calendar->monthShown(), 7);
        calendar->window()->hide();
        QVERIFY(!card->BirthDateSet());
        Clock::reset();
    }

    void cancel_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<int>("closeRequests");
        QTest::newRow("new card closes its page") << "" << 1;
        QTest::newRow("unknown number closes its page") << "0533" << 1;
        QTest::newRow("stored customer reloads") << "0344" << 0;
    }

    void cancel()
    {
        QFETCH(QString, number);
        QFETCH(int, closeRequests);
        storeCustomer("0344", "丙");
        TfraCust* card = openCard(number);
        // A stored customer opens in browse mode and must be put into editing before it has
        // anything to cancel.
        if (card->Mode() == TfraCust::TCustMode::Browse)
            child<QToolButton>(card, "btnEdit")->click();
        child<QLineEdit>(card, "edtCustName")->setText("書きかけ");
        // Boxes from opening are cleared, so the single expected box is the one asking whether to
        // discard the typing.
        MsgBox::clearShown();
        MsgBox::setNextAnswer(MsgBox::Ok); // the typing may go
        child<QPushButton>(card, "btnCancel")->click();
        QCOMPARE(MsgBox::shownSoFar().size(), 1);
        QCOMPARE(m_host.closeRequests, closeRequests);
        if (closeRequests == 0) {
            QCOMPARE(card->Mode(), TfraCust::TCustMode::Browse);
            QCOMPARE(child<QLineEdit>(card, "edtCustName")->text(), QString("丙"));
        }
    }

    void cancelAfterSavingANewCustomer_data()
    {
        QTest::addColumn<QString>("opening");
        QTest::newRow("blank card") << "";
        QTest::newRow("card of another number") << "0599";
    }

    // Once a new card has been saved it holds a stored customer. Cancel then reloads it under the
    // saved key "035555" instead of asking to close the page.
    void cancelAfterSavingANewCustomer()
    {
        QFETCH(QString, opening);
        TfraCust* card = openCard(opening);
        fillNewCard(card, "03-5555", "保存済み");
        child<QPushButton>(card, "btnOk")->click();
        QCOMPARE(card->Mode(), TfraCust::TCustMode::Browse);
        child<QToolButton>(card, "btnEdit")->click();
        child<QLineEdit>(card, "edtCustName")->setText("書きかけ");
        MsgBox::setNextAnswer(MsgBox::Ok); // the typing may go
        child<QPushButton>(card, "btnCancel")->click();
        QCOMPARE(m_host.closeRequests, 0);
        QCOMPARE(card->Mode(), TfraCust::TCustMode::Browse);
        QCOMPARE(card->CustKey(), QString("035555"));
        QCOMPARE(child<QLineEdit>(card, "edtCustName")->text(), QString("保存済み"));
    }

    void deleting_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("yes deletes") << int(MsgBox::Yes);
        QTest::newRow("no keeps") << int(MsgBox::No);
    }

    // The customer has two records, one linked to a call, and another customer has one. Yes
    // removes the customer and both of its records but keeps the call, the phone-book row and the
    // other customer's record.
    void deleting()
    {
        QFETCH(int, answer);
        const int custNo = storeCustomer("0355", "丁");
        const int other = storeCustomer("0366", "戊");
        storeTels("0355", "0355", "丁");
        const int logNo = storeCall("0355", QDateTime(QDate(2026, 1, 5), QTime(9, 0)));
        storeAccept(custNo, logNo, "問合せ");
        storeAccept(custNo, -1, "訪問");
        storeAccept(other, -1, "他の顧客");
        TfraCust* card = openCard("0355");
        MsgBox::setNextAnswer(answer);
        child<QToolButton>(card, "btnDelete")->click();
        // The confirmation is the first box shown, and it must be shown whatever the answer.
        QVERIFY(
            MsgBox::shownSoFar().constFirst().contains("このデータを削除してもよろしいですか？"));
        const bool yes = answer == MsgBox::Yes;
        QCOMPARE(count("select count(*) from CUSTOMER where CUST_NO = ?", {custNo}), yes ? 0 : 1);
        QCOMPARE(count("select count(*) from ACCEPT_T where CUST_NO = ?", {custNo}), yes ? 0 : 2);
        QCOMPARE(count("select count(*) from ACCEPT_T where CUST_NO = ?", {other}), 1);
        QCOMPARE(count("select count(*) from LOG"), 1);
        QCOMPARE(count("select count(*) from TELS"), 1);
        // Yes also asks the owner to close the card's page.
        QCOMPARE(m_host.closeRequests, yes ? 1 : 0);
    }

    // A picture is stored as a bitmap no larger than the card's frame: a photo is scaled down
    // to the size the stretched frame shows, a small picture keeps its size.
    void picture_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("stored");
        QTest::newRow("JPEG") << "JPEG"
                              << "jpg" << QSize(64, 48) << QSize(64, 48);
        QTest::newRow("bitmap") << "BMP"
                                << "bmp" << QSize(64, 48) << QSize(64, 48);
        QTest::newRow("JPEG content under another name")
            << "JPEG"
            << "jpeg" << QSize(64, 48) << QSize(64, 48);
        QTest::newRow("photo, landscape")
            << "JPEG"
            << "jpg" << QSize(3000, 2000)
            << QSize(3000, 2000).scaled(150, 150, Qt::KeepAspectRatio);
        QTest::newRow("photo, portrait") << "JPEG"
                                         << "jpg" << QSize(1200, 1600)
                                         << QSize(1200, 1600).scaled(150, 150, Qt::KeepAspectRatio);
    }

    void picture()
    {
        QFETCH(QString, format);
        QFETCH(QString, suffix);
        QFETCH(QSize, size);
        QFETCH(QSize, stored);
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(200, 30, 40));
        const QString file = TestEnv::root() + "/face." + suffix;
        // The test image is written to a file in the chosen format, and the card then loads that
        // file as the user's pick.
        QVERIFY(image.save(file, format.toLatin1().constData()));
        TfraCust* card = openCard("");
        QVERIFY(card->LoadPictureFile(file));
        // Size shown before saving; after reopening, the stored picture must show at the same
        // size.
        const QSize shownBefore = child<QLabel>(card, "imgCustAvater")->pixmap().size();
        fillNewCard(card, "0377", "顔写真");
        child<QPushButton>(card, "btnOk")->click();
        QByteArray content, storedFormat;
        QVERIFY(m_dm->LoadImage("CUSTOMER", "AVATER", card->CustNo(), "CUST_NO", content,
                                storedFormat));
        // Stored as BMP whatever the source format.
        QCOMPARE(storedFormat, QByteArray("BMP"));
        QCOMPARE(QImage::fromData(content).size(), stored);
        // The ceiling is 150x150 pixels at 4 bytes each plus 200 bytes of headers, that is 90200
        // bytes.
        QVERIFY2(content.size() <= 150 * 150 * 4 + 200,
                 qPrintable(QString::number(content.size())));

        // Reopening loads the picture from the database rather than from the file.
        TfraCust* again = openCard("0377");
        const QImage back = child<QLabel>(again, "imgCustAvater")->pixmap().toImage();
        QCOMPARE(back.size(), stored);
        QCOMPARE(back.size(), shownBefore);
        const QColor centre = back.pixelColor(stored.width() / 2, stored.height() / 2);
        // A tolerance of 8 per channel allows for JPEG loss around the fill colour (200, 30, 40).
        QVERIFY2(qAbs(centre.red() - 200) < 8 && qAbs(centre.green() - 30) < 8 &&
                     qAbs(centre.blue() - 40) < 8,
                 qPrintable(centre.name()));
    }

    // A file that is not a picture is refused with one box, and the 10x10 picture loaded before
    // stays on the card.
    void unreadablePictureKeepsThePrevious()
    {
        QImage image(10, 10, QImage::Format_RGB32);
        image.fill(Qt::blue);
        const QString good = TestEnv::root() + "/good.bmp";
        QVERIFY(image.save(good, "BMP"));
        const QString bad = TestEnv::root() + "/bad.jpg";
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
        f.close();
        TfraCust* card = openCard("");
        QVERIFY(card->LoadPictureFile(good));
        QVERIFY(!card->LoadPictureFile(bad));
        QCOMPARE(MsgBox::shownSoFar().size(), 1);
        QCOMPARE(child<QLabel>(card, "imgCustAvater")->pixmap().size(), QSize(10, 10));
    }

    void readInputWarnings_data()
    {
        QTest::addColumn<QString>("tel");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("remarks");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("page");
        QTest::newRow("no number") << ""
                                   << "名前"
                                   << ""
                                   << "代表電話番号を入力してください。" << 0;
        QTest::newRow("no name") << "0388"
                                 << ""
                                 << ""
                                 << "顧客名を入力してください。" << 0;
        // 51 full-width characters, one more than the limit in the message.
        QTest::newRow("name too long for its column")
            << "0388" << QString(51, QChar(0x3042)) << ""
            << "顧客名が長すぎます。全角50文字（半角100文字）以内で入力してください。" << 0;
        QTest::newRow("letter in the number") << "03-88O"
                                              << "名前"
                                              << ""
                                              << "「代表電話番号」に使えない文字「O」が含まれていま"
                                                 "す。数字とハイフンで入力してください。"
                                              << 0;
        QTest::newRow("emoji in the remarks")
            << "0388"
            << "名前" << QStringLiteral("いつもお世話に😀なっています")
            << "備考に保存できない文字「😀」が含まれています。"
               "この文字を削除するか、別の文字に置き換えてください。"
            << 1;
    }

    void readInputWarnings()
    {
        QFETCH(QString, tel);
        QFETCH(QString, name);
        QFETCH(QString, remarks);
        QFETCH(QString, message);
        QFETCH(int, page);
        TfraCust* card = openCard("");
        // Starts on the opposite tab, so the warning must switch to the page that holds the bad
        // field.
        child<QTabWidget>(card, "PageCust")->setCurrentIndex(page == 0 ? 1 : 0);
        fillNewCard(card, tel, name);
        child<QPlainTextEdit>(card, "memOthers")->setPlainText(remarks);
        child<QPushButton>(card, "btnOk")->click();
        // Exactly one box, with the text prefixed by "Warning: ".
        QCOMPARE(MsgBox::shownSoFar(), QStringList{"Warning: " + message});
        QCOMPARE(child<QTabWidget>(card, "PageCust")->currentIndex(), page);
        QCOMPARE(card->Mode(), TfraCust::TCustMode::Edit);
        // Nothing is inserted, and the card stays in edit mode.
        QCOMPARE(count("select count(*) from CUSTOMER"), 0);
    }

    // A representative number stored before numbers were checked is kept as it is when the
    // card is saved without touching it; typed into the box, the same text is refused.
    void numberStoredBeforeTheChecksIsKept()
    {
        // A number with text that the current check refuses; the key opened is the same text
        // without the hyphen.
        const QString legacy = QStringLiteral("03-4444(代)");
        storeCustomer(legacy, "旧データ");
        TfraCust* card = openCard(QStringLiteral("034444(代)"));
        child<QToolButton>(card, "btnEdit")->click();
        // Only the address changes, so the number box keeps its unmodified flag and is not
        // checked.
        child<QLineEdit>(card, "edtAddress")->setText(QStringLiteral("東京都"));
        child<QPushButton>(card, "btnOk")->click();
        QCOMPARE(MsgBox::shownSoFar(), QStringList());
        TCust read;
        QVERIFY(m_dm->GetCustData(QStringLiteral("034444(代)"), read));
        QCOMPARE(read.CUST_TEL, legacy);
        QCOMPARE(read.ADDRESS, QStringLiteral("東京都"));

        child<QToolButton>(card, "btnEdit")->click();
        auto* tel = child<QLineEdit>(card, "edtTel");
        // Setting the same text and marking it modified makes it count as typed, so the check now
        // refuses the character "代".
        tel->setText(legacy);
        tel->setModified(true);
        child<QPushButton>(card, "btnOk")->click();
        QCOMPARE(MsgBox::shownSoFar(), QStringList{QStringLiteral(
                                           "Warning: 「代表電話番号」に使えない文字「代」が含まれて"
                                           "います。数字とハイフンで入力してください。")});
    }

    void phoneBookFollowsName_data()
    {
        QTest::addColumn<QString>("caller");
        QTest::addColumn<bool>("announced");
        QTest::newRow("changed name") << "発信者不明" << true;
        QTest::newRow("same name") << "新名称" << false;
    }

    void phoneBookFollowsName()
    {
        QFETCH(QString, caller);
        QFETCH(bool, announced);
        storeCustomer("03-4444", "旧名称");
        storeTels("034444", "034444", caller);
        TfraCust* card = openCard("034444");
        child<QToolButton>(card, "btnEdit")->click();
        child<QLineEdit>(card, "edtCustName")->setText("新名称");
        child<QLineEdit>(card, "edtCustKana")->setText("シンメイショウ");
        child<QPushButton>(card, "btnOk")->click();
        TTels tels;
        QVERIFY(m_dm->GetTels("034444", tels));
        // In both rows the phone-book caller ends up as the new customer name.
        QCOMPARE(tels.CALLER, QString("新名称"));
        QCOMPARE(m_host.refreshes.size(), announced ? 1 : 0);
        if (announced) {
            QVERIFY(m_host.refreshes.constFirst().phoneNumbers);
            QCOMPARE(tels.READ_NAME, QString("シンメイショウ"));
        }
    }

    void readingFromName_data()
    {
        QTest::addColumn<int>("kanaType");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("reading");
        QTest::newRow("katakana") << 0 << ""
                                  << "山田|商店"
                                  << "ヤマダショウテン";
        QTest::newRow("hiragana") << 1 << ""
                                  << "山田"
                                  << "やまだ";
        QTest::newRow("half-width") << 2 << ""
                                    << "さくら"
                                    << "ｻｸﾗ";
        QTest::newRow("typed reading kept") << 0 << "ヤマダ（テ）"
                                            << "山田"
                                            << "ヤマダ（テ）";
    }

    void readingFromName()
    {
        QFETCH(int, kanaType);
        QFETCH(QString, before);
        QFETCH(QString, typed);
        QFETCH(QString, reading);
        gSettings().kanaType = kanaType;
        TfraCust* card = openCard("");
        auto* name = child<QLineEdit>(card, "edtCustName");
        auto* kana = child<QLineEdit>(card, "edtCustKana");
        kana->setText(before);
        for (const QString& word : typed.split('|'))
            commit(name, word);
        QCOMPARE(kana->text(), reading);
    }

    // A reading longer than its column (100 bytes) is cut at a whole character and the note
    // beside the field says how much went; the card then saves without a word.
    void readingCutToItsColumn_data()
    {
        QTest::addColumn<int>("kanaType");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reading");
        QTest::addColumn<QString>("note");
        QTest::newRow("katakana, 75 characters of reading")
            << 0 << QString("山田").repeated(25) << QString("ヤマダ").repeated(25).left(50)
            << QStringLiteral("欄に入りきらない読みの終わり（25文字）を省きました");
        QTest::newRow("half-width: a voiced mark stays with its letter")
            << 2 << QString("大学").repeated(25) << QString("ﾀﾞｲｶﾞｸ").repeated(16) + "ﾀﾞｲ"
            << QStringLiteral("欄に入りきらない読みの終わり（51文字）を省きました");
        QTest::newRow("fits: no note") << 1 << QString("山田") << QString("やまだ") << QString();
    }

    void readingCutToItsColumn()
    {
        QFETCH(int, kanaType);
        QFETCH(QString, name);
        QFETCH(QString, reading);
        QFETCH(QString, note);
        gSettings().kanaType = kanaType;
        TfraCust* card = openCard("");
        commit(child<QLineEdit>(card, "edtCustName"), name);
        auto* kana = child<QLineEdit>(card, "edtCustKana");
        QCOMPARE(kana->text(), reading);
        auto* noteLabel = child<QLabel>(card, "lblKanaCut");
        // The note label is visible only when something was cut, and its text gives the count.
        QCOMPARE(noteLabel->isVisibleTo(card), !note.isEmpty());
        QCOMPARE(noteLabel->text(), note);
        // A number is supplied so that saving has nothing left to refuse, which proves the cut
        // reading fits its column.
        child<QLineEdit>(card, "edtTel")->setText("0355554444");
        child<QPushButton>(card, "btnOk")->click();
        QVERIFY2(MsgBox::shownSoFar().isEmpty(), qPrintable(MsgBox::shownSoFar().join('|')));
    }

    // A reading typed straight into the reading box is converted to the chosen style too: with
    // kanaType 2 it becomes half-width.
    void readingStyleOfTypedReading()
    {
        gSettings().kanaType = 2;
        TfraCust* card = openCard("");
        auto* kana = child<QLineEdit>(card, "edtCustKana");
        commit(kana, "がっこう");
        QCOMPARE(kana->text(), QString("ｶﾞｯｺｳ"));
    }

    void lists()
    {
        gSettings().useAccept = true;
        const int custNo = storeCustomer("0311", "一覧");
        // Two phone-book rows lead to key "0311" and one to another key, so the grid should show
        // two rows.
        storeTels("0311", "0311", "一覧");
        storeTels("090", "0311", "一覧携帯");
        storeTels("080", "0999", "他人");
        // The call from "090" gets two support records below, so the call list shows it twice,
        // once per record.
        const int first = storeCall("090", QDateTime(QDate(2026, 1, 4), QTime(8, 5, 6)), "メモ");
        storeCall("0311", QDateTime(QDate(2026, 1, 5), QTime(9, 0)));
        storeCall("080", QDateTime(QDate(2026, 1, 6), QTime(9, 0)));
        const int a1 = storeAccept(custNo, first, "一件目");
        const int a2 = storeAccept(custNo, first, "二件目");
        TfraCust* card = openCard("0311");
        auto* tels = child<QTableWidget>(card, "sgdTels");
        QCOMPARE(tels->rowCount(), 2);
        QCOMPARE(gridText(tels, 0, 0), QString("0311"));
        QCOMPARE(gridText(tels, 1, 1), QString("一覧携帯"));
        auto* log = child<QTableView>(card, "sgdLog");
        // Three rows: the "0311" call of 5 January first, then the 4 January call once for each of
        // its two records. The call from "080" belongs to another key and does not appear.
        QCOMPARE(gridRows(log), 3);
        QCOMPARE(gridText(log, 0, 1), QString("0311"));
        // The date column reads "yy/MM/dd" and an hour without a leading zero: 2026-01-04 08:05:06
        // shows as "26/01/04 8:05:06".
        QCOMPARE(gridText(log, 1, 0), QString("26/01/04 8:05:06"));
        // The two rows of the same call carry the two record numbers in column 6, in either order.
        const QSet<QString> acts{gridText(log, 1, 6), gridText(log, 2, 6)};
        QCOMPARE(acts, (QSet<QString>{QString::number(a1), QString::number(a2)}));
        QVERIFY(log->isColumnHidden(4));
        // With support records on, the support column 6 is visible and column 4 is hidden.
        QVERIFY(!log->isColumnHidden(6));
        auto* accept = child<QTableWidget>(card, "sgdAccept");
        QCOMPARE(accept->rowCount(), 2);
        QVERIFY(child<QTextEdit>(card, "richContent")->toPlainText().endsWith("の内容"));
    }

    void doubleClicks_data()
    {
        QTest::addColumn<QString>("grid");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QStringList>("telBooks");
        QTest::addColumn<QStringList>("memos");
        QTest::newRow("related number")
            << "sgdTels" << 1 << 2 << QStringList{"090"} << QStringList{};
        QTest::newRow("number of a call")
            << "sgdLog" << 0 << 1 << QStringList{"090"} << QStringList{};
        QTest::newRow("memo of a call")
            << "sgdLog" << 0 << 5 << QStringList{} << QStringList{"LOG|メモ|0311"};
        QTest::newRow("date of a call does nothing")
            << "sgdLog" << 0 << 0 << QStringList{} << QStringList{};
        // With one call and no support records the call list has one row, so row 1 is an invalid
        // index.
        QTest::newRow("empty list does nothing")
            << "sgdLog" << 1 << 5 << QStringList{} << QStringList{};
    }

    void doubleClicks()
    {
        QFETCH(QString, grid);
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QStringList, telBooks);
        QFETCH(QStringList, memos);
        storeCustomer("0311", "一覧");
        storeTels("0311", "0311", "一覧");
        storeTels("090", "0311", "一覧携帯");
        const int logNo = storeCall("090", QDateTime(QDate(2026, 1, 4), QTime(8, 5, 6)), "メモ");
        TfraCust* card = openCard("0311");
        // Both grids are reached as QTableView, and the doubleClicked signal is emitted with the
        // model index, as a mouse double-click would.
        auto* table = child<QTableView>(card, grid.toLatin1().constData());
        Q_EMIT table->doubleClicked(table->model()->index(row, column));
        QCOMPARE(m_host.telBooks, telBooks);
        // "LOG" in the expected memo stands for the call's log number and is replaced here.
        QCOMPARE(m_host.memos, memos.replaceInStrings("LOG", QString::number(logNo)));
    }

    // "(S)" asks the owner for the lookup; a card whose owner has no lookup window has the
    // button disabled with the reason, and double-clicks that nobody handles ask nothing.
    void requestsNobodyHandles()
    {
        storeCustomer("0311", "一覧");
        storeTels("0311", "0311", "一覧");
        storeCall("0311", QDateTime(QDate(2026, 1, 4), QTime(8, 5, 6)), "メモ");
        TfraCust* handledCard = openCard("0311");
        auto* search = child<QToolButton>(handledCard, "btnSearch");
        QVERIFY(search->isEnabled());
        search->click();
        QCOMPARE(m_host.searches, 1);

        // A second, unwatched card replaces the first. With no receivers its search button is
        // disabled, and the grids' tooltips name the missing windows.
        TfraCust* card = openCard("0311", false);
        search = child<QToolButton>(card, "btnSearch");
        QVERIFY(!search->isEnabled());
        QCOMPARE(search->toolTip(), TfraCust::kNoSearchWindow);
        QCOMPARE(child<QTableWidget>(card, "sgdTels")->toolTip(), TfraCust::kNoTelBookWindow);
        auto* log = child<QTableView>(card, "sgdLog");
        const QString logHint = log->toolTip();
        QVERIFY2(logHint.contains(TfraCust::kNoMemoWindow), qPrintable(logHint));
        QVERIFY2(logHint.contains(TfraCust::kNoTelBookWindow), qPrintable(logHint));
        // With no receivers these double-clicks must record nothing in m_host.
        Q_EMIT log->doubleClicked(log->model()->index(0, 5));
        Q_EMIT child<QTableWidget>(card, "sgdTels")->cellDoubleClicked(0, 0);
        QCOMPARE(m_host.memos, QStringList());
        QCOMPARE(m_host.telBooks, QStringList());
    }

    // The support buttons: new, edit and delete work; the support search says why it is not
    // there.
    void supportButtons_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("recordsAfter");
        QTest::newRow("OK deletes") << int(MsgBox::Ok) << 1;
        QTest::newRow("Cancel keeps") << int(MsgBox::Cancel) << 2;
    }

    void supportButtons()
    {
        QFETCH(int, answer);
        QFETCH(int, recordsAfter);
        gSettings().useAccept = true;
        const int custNo = storeCustomer("0311", "一覧");
        storeTels("0311", "0311", "一覧");
        const int logNo = storeCall("0311", QDateTime(QDate(2026, 1, 4), QTime(8, 5, 6)));
        storeAccept(custNo, logNo, "一件目");
        // 0 stores an empty LOG_NO, so one record is linked to the call and one is not.
        storeAccept(custNo, 0, "二件目");
        TfraCust* card = openCard("0311");
        for (const char* name : {"btnActAdd", "btnActEdit"})
            QVERIFY(child<QToolButton>(card, name)->isEnabled());
        // The support search has no window here, so it is disabled and its tooltip gives the
        // reason.
        QVERIFY(!child<QToolButton>(card, "btnHistorySearch")->isEnabled());
        QCOMPARE(child<QToolButton>(card, "btnHistorySearch")->toolTip(),
                 TfraCust::kNoAcceptSearchWindow);
        auto* del = child<QToolButton>(card, "btnActDel");
        QVERIFY(del->isEnabled());
        MsgBox::setNextAnswer(answer);
        // No row is selected by the case; the delete acts on whichever record the list has
        // current.
        del->click();
        QCOMPARE(count("select count(*) from ACCEPT_T"), recordsAfter);
        // The list is re-read off the window's thread, so its row count is read only after loading
        // ends.
        QTRY_VERIFY(!card->ListsLoading());
        QCOMPARE(child<QTableWidget>(card, "sgdAccept")->rowCount(), recordsAfter);
        QCOMPARE(m_host.refreshes.size(), answer == MsgBox::Ok ? 1 : 0);
        if (answer == MsgBox::Ok) {
            QVERIFY(m_host.refreshes.constFirst().supportRecords);
            QCOMPARE(m_host.refreshes.constFirst().custNo, custNo);
        }
    }

    // A blank card shows one empty row in each of the three grids. init leaves support records
    // off, so the support column 6 and the support page tab are hidden.
    void listsOfNewCard()
    {
        TfraCust* card = openCard("");
        for (const char* name : {"sgdTels", "sgdLog", "sgdAccept"}) {
            auto* grid = child<QTableView>(card, name);
            QCOMPARE(gridRows(grid), 1);
            QCOMPARE(gridText(grid, 0, 0), QString());
        }
        QVERIFY(child<QTableView>(card, "sgdLog")->isColumnHidden(6));
        QVERIFY(!child<QTabWidget>(card, "PageHistory")->isTabVisible(1));
    }

    void postalCode_data()
    {
        QTest::addColumn<bool>("tables");
        QTest::addColumn<QString>("zip");
        QTest::addColumn<QString>("addressBefore");
        QTest::addColumn<QString>("afterEnter");
        QTest::addColumn<QString>("afterSearch");
        QTest::newRow("found on Enter") << true << "100-0001"
                                        << ""
                                        << "東京都千代田区千代田"
                                        << "東京都千代田区千代田";
        // The leading "〒", full-width digits and the full-width hyphen must not stop the lookup.
        QTest::newRow("full-width digits found on Enter")
            << true << QStringLiteral("〒１００－０００１") << ""
            << "東京都千代田区千代田"
            << "東京都千代田区千代田";
        // Enter fills the address only when it is empty; the search button replaces a typed one.
        QTest::newRow("typed address kept on Enter, replaced by search") << true << "100－0001"
                                                                         << "自分で入力"
                                                                         << "自分で入力"
                                                                         << "東京都千代田区千代田";
        // An unknown code leaves the address. Only the search button reports it, with an
        // information box.
        QTest::newRow("unknown code keeps the typed address, with a message") << true << "999-9999"
                                                                              << "前の住所"
                                                                              << "前の住所"
                                                                              << "前の住所";
        QTest::newRow("no postal tables") << false << "100-0001"
                                          << ""
                                          << ""
                                          << "";
    }

    void postalCode()
    {
        QFETCH(bool, tables);
        QFETCH(QString, zip);
        QFETCH(QString, addressBefore);
        QFETCH(QString, afterEnter);
        QFETCH(QString, afterSearch);
        if (tables) {
            FbConnection& db = m_dm->IBDatabase1();
            // The postal tables are created directly on the connection, then filled with one
            // prefecture, one city and one postal code.
            db.executeImmediate("create table PREF_M (PREF_CD varchar(2), PREF_NAME varchar(20))");
            db.executeImmediate("create table CITY_M (CITY_CD varchar(5), CITY_NAME varchar(40))");
            db.executeImmediate("create table POST_M (POST_NO varchar(7), AREA_NAME varchar(60), "
                                "CITY_CD varchar(5), PREF_CD varchar(2))");
            m_dm->ExecSql("insert into PREF_M values ('13', ?)", {"東京都"});
            m_dm->ExecSql("insert into CITY_M values ('13101', ?)", {"千代田区"});
            m_dm->ExecSql("insert into POST_M values ('1000001', ?, '13101', '13')", {"千代田"});
            // The data module is rebuilt so that InitTables sees the new tables. The flag makes
            // cleanup drop this database after the case.
            m_schemaChanged = true;
            m_dm = std::make_unique<TdmCmn>();
            m_dm->InitTables();
        }
        TfraCust* card = openCard("");
        m_sheet->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_sheet.get()));
        auto* zipField = child<QLineEdit>(card, "edtZip");
        auto* address = child<QLineEdit>(card, "edtAddress");
        auto* search = child<QPushButton>(card, "btnZipSearch");
        // The search button is present only when postal tables exist, and it stays disabled until
        // a code is entered.
        QCOMPARE(search->isVisibleTo(card), tables);
        QVERIFY(!search->isEnabled());
        // Without postal data the empty address box says why no address comes (no box).
        const auto noted = [address] { return !address->placeholderText().isEmpty(); };
        QVERIFY(!noted());
        zipField->setText(zip);
        address->setText(addressBefore);
        QVERIFY(search->isEnabled());
        // Without postal tables, entering a code puts a note in the empty address box instead of
        // showing a message box.
        QCOMPARE(noted(), !tables);
        if (!tables)
            QCOMPARE(address->placeholderText(),
                     QStringLiteral("郵便番号データがないため住所は自動入力されません"));
        zipField->setFocus();
        MsgBox::clearShown();
        QTest::keyClick(zipField, Qt::Key_Return);
        // afterEnter empty means Enter leaves the address as it was before.
        QCOMPARE(address->text(), afterEnter.isEmpty() ? addressBefore : afterEnter);
        // Enter in the zip field moves the focus on and, with an unknown code, shows no box.
        QVERIFY(!zipField->hasFocus());
        QCOMPARE(MsgBox::shownSoFar(), QStringList());
        QCOMPARE(noted(), !tables);
        zipField->clear();
        // Clearing the code removes the note again.
        QVERIFY(!noted());
        zipField->setText(zip);
        if (tables) {
            MsgBox::clearShown();
            search->click();
            QCOMPARE(address->text(), afterSearch);
            // A row counts as unknown when the search leaves a non-empty typed address unchanged;
            // then exactly one information box naming the code is expected.
            const bool unknown = afterSearch == addressBefore && !addressBefore.isEmpty();
            QCOMPARE(MsgBox::shownSoFar(), unknown ? QStringList{"Information: 郵便番号「" + zip +
                                                                 "」の住所が見つかりません。"}
                                                   : QStringList());
        }
    }

    void mapSearchUrl()
    {
        // Spaces become "+" and "&" becomes "%26", so the ampersand cannot split the query. Other
        // non-ASCII bytes are percent-encoded in lowercase hex, and fixed parameters surround q.
        QCOMPARE(
            CustCard::mapSearchUrl("東京都 千代田区 1-1 A&B"),
            QString("https://www.google.co.jp/maps?hl=ja&source=hp&q="
                    "%e6%9d%b1%e4%ba%ac%e9%83%bd+%e5%8d%83%e4%bb%a3%e7%94%b0%e5%8c%ba+1-1+A%26B"
                    "&lr=&um=1&ie=UTF-8&sa=N&tab=wl"));
    }

    void mapButton_data()
    {
        QTest::addColumn<QString>("mapUrl");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QString>("warning");
        QTest::newRow("address searched")
            << ""
            << "大阪市 北区&1" << CustCard::mapSearchUrl("大阪市 北区&1") << "";
        QTest::newRow("map address opened") << "https://maps.example.jp/x?y=1"
                                            << "大阪市"
                                            << "https://maps.example.jp/x?y=1"
                                            << "";
        QTest::newRow("both empty") << ""
                                    << ""
                                    << ""
                                    << "地図URLを入力してください。";
        QTest::newRow("not a web address") << "/usr/bin/xterm"
                                           << ""
                                           << ""
                                           << "ブラウザの起動に失敗しました。";
    }

    void mapButton()
    {
        QFETCH(QString, mapUrl);
        QFETCH(QString, address);
        QFETCH(QString, opened);
        QFETCH(QString, warning);
        TfraCust* card = openCard("");
        child<QLineEdit>(card, "edtMapUrl")->setText(mapUrl);
        child<QLineEdit>(card, "edtAddress")->setText(address);
        // Whatever the button opens reaches m_urls through the handlers set in initTestCase.
        child<QPushButton>(card, "BtnMapUrl")->click();
        QCOMPARE(m_urls.urls.size(), opened.isEmpty() ? 0 : 1);
        if (!opened.isEmpty())
            QCOMPARE(m_urls.urls.constFirst(), QUrl(opened));
        QCOMPARE(MsgBox::shownSoFar().size(), warning.isEmpty() ? 0 : 1);
        if (!warning.isEmpty())
            QVERIFY(MsgBox::shownSoFar().constFirst().endsWith(warning));
    }

    void webAndMail_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("opened");
        QTest::newRow("home page") << "BtnHpUrl"
                                   << "edtHpUrl"
                                   << "www.example.co.jp/a"
                                   << "http://www.example.co.jp/a";
        QTest::newRow("home page of another scheme") << "BtnHpUrl"
                                                     << "edtHpUrl"
                                                     << "file:///etc/passwd"
                                                     << "";
        QTest::newRow("mail") << "BtnEmail"
                              << "edtEmail"
                              << "info@example.jp"
                              << "mailto:info@example.jp";
        QTest::newRow("mail address cannot add headers")
            << "BtnEmail"
            << "edtEmail"
            << "a@example.jp?attach=/etc/passwd"
            << "mailto:a@example.jp%3Fattach=/etc/passwd";
        QTest::newRow("empty mail still opens the mailer") << "BtnEmail"
                                                           << "edtEmail"
                                                           << ""
                                                           << "mailto:";
    }

    void webAndMail()
    {
        QFETCH(QString, button);
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, opened);
        TfraCust* card = openCard("");
        child<QLineEdit>(card, field.toLatin1().constData())->setText(text);
        child<QPushButton>(card, button.toLatin1().constData())->click();
        QCOMPARE(m_urls.urls.size(), opened.isEmpty() ? 0 : 1);
        if (!opened.isEmpty())
            QCOMPARE(m_urls.urls.constFirst().toString(QUrl::FullyEncoded), opened);
        else
            QCOMPARE(MsgBox::shownSoFar().size(), 1);
    }
};

// Expands to the program's entry point for this widget test class.
RINGMATE_TEST_MAIN_WIDGETS(TstFraCust)
#include "tst_fra_cust.moc"
