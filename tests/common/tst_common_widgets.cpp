// Window helpers every form shares: the date box's Tab (it leaves the box with the typed date
// taken), the caller panel's label that ends a long name in "…" between whole characters,
// and the placing of a window clear of an area the user must keep in sight.
#include "clock.h"
#include "date_edit.h"
#include "elided_label.h"
#include "screen_place.h"
#include "test_env.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScreen>
#include <QtTest>

// Each slot with a _data twin runs once per row added there and fetches the columns by name.
class TestCommonWidgets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tabLeavesTheDateBoxWithTheDateTaken_data()
    {
        // Rows give the typed keys, whether Shift+Tab leaves instead of Tab, and the date the box
        // must hold afterwards.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("backwards");
        QTest::addColumn<QDate>("date");
        QTest::newRow("yyyymmdd, Tab") << "19750401" << false << QDate(1975, 4, 1);
        QTest::newRow("yyyy/mm/dd, Tab") << "1975/04/01" << false << QDate(1975, 4, 1);
        QTest::newRow("yy/m/d, Shift+Tab") << "75/4/1" << true << QDate(1975, 4, 1);
        // With nothing typed, the box must keep the date it was given before focus, not the fixed
        // clock's day.
        QTest::newRow("nothing typed, Tab") << QString() << false << QDate(2000, 1, 2);
        QTest::newRow("nothing typed, Shift+Tab") << QString() << true << QDate(2000, 1, 2);
    }

    void tabLeavesTheDateBoxWithTheDateTaken()
    {
        QFETCH(QString, typed);
        QFETCH(bool, backwards);
        QFETCH(QDate, date);
        // The clock is fixed so the outcome cannot depend on the day the test runs, and it is
        // reset at the end.
        Clock::setFixed(QDateTime(QDate(2026, 7, 20), QTime(10, 0)));
        QWidget form;
        auto* layout = new QHBoxLayout(&form);
        auto* before = new QLineEdit(&form);
        auto* box = new TDateEdit(&form);
        auto* after = new QLineEdit(&form);
        // The last comparison builds its expected text in this same format, so both sides read
        // alike.
        box->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
        box->setDate(QDate(2000, 1, 2));
        // The casts give the braced list a single element type, which a range-for over an
        // initializer list needs.
        for (QWidget* w : {static_cast<QWidget*>(before), static_cast<QWidget*>(box),
                           static_cast<QWidget*>(after)})
            layout->addWidget(w);
        form.show();
        // Key presses move focus only once the window is active, so the test waits for that before
        // focusing the box.
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        box->setFocus();
        QVERIFY(box->hasFocus());
        QTest::keyClicks(box, typed);
        // Shift+Tab arrives in Qt as Key_Backtab with the Shift modifier, so that pair is sent for
        // the backward rows.
        QTest::keyClick(box, backwards ? Qt::Key_Backtab : Qt::Key_Tab,
                        backwards ? Qt::ShiftModifier : Qt::NoModifier);
        // Focus order follows the order the widgets were created in, so backward lands on the
        // first line edit and forward on the last.
        QCOMPARE(QApplication::focusWidget(), backwards ? before : after);
        QCOMPARE(box->date(), date);
        QCOMPARE(box->text(), date.toString(QStringLiteral("yyyy/MM/dd")));
        Clock::reset();
    }

    void longTextEndsInAnEllipsis_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("cut");
        // Only the short name fits in the 200-pixel window; the other rows test cutting
        // full-width, half-width and surrogate-pair text.
        QTest::newRow("short name") << QStringLiteral("山田商店") << false;
        QTest::newRow("long kanji name")
            << QStringLiteral("株式会社山田商店東京本社営業第一部第二課第三係お客様相談窓口")
            << true;
        QTest::newRow("long half-width name")
            << QStringLiteral("ﾔﾏﾀﾞｼｮｳﾃﾝﾄｳｷｮｳﾎﾝｼｬｴｲｷﾞｮｳﾌﾞﾀﾞｲｲｯｶﾀﾞｲﾆｶﾀﾞｲｻﾝｶｶﾘ") << true;
        QTest::newRow("characters outside the basic plane")
            << QStringLiteral("𠮷野家𠮷野家𠮷野家𠮷野家𠮷野家𠮷野家𠮷野家𠮷野家𠮷野家𠮷野家")
            << true;
    }

    void longTextEndsInAnEllipsis()
    {
        QFETCH(QString, text);
        QFETCH(bool, cut);
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        auto* label = new TElidedLabel(&window);
        label->setText(text);
        layout->addWidget(label);
        window.resize(200, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The text never makes its window wider.
        QCOMPARE(window.width(), 200);
        // A minimum size hint under 200 shows the label does not ask for room for its full text,
        // which is why the window kept its width.
        QVERIFY(window.minimumSizeHint().width() < 200);
        // text() still returns the whole string; only shownText() is cut.
        QCOMPARE(label->text(), text);
        const QString shown = label->shownText();
        // The shown text, ellipsis included, must fit the label's content area.
        QVERIFY(label->fontMetrics().horizontalAdvance(shown) <= label->contentsRect().width());
        if (!cut) {
            QCOMPARE(shown, text);
            return;
        }
        // U+2026 is the single-character horizontal ellipsis.
        QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
        const QString kept = shown.chopped(1);
        QVERIFY(!kept.isEmpty());
        QVERIFY(text.startsWith(kept));
        // A kept part ending in a high surrogate would mean a character outside the basic plane
        // was split in half.
        QVERIFY2(!kept.back().isHighSurrogate(), "cut inside a character");
        // Rendering the label must also yield an image.
        QVERIFY(!label->grab().isNull());
    }

    void placedClearOfAnArea_data()
    {
        // Inner geometries on the primary screen's free area S; a title bar of
        // ScreenPlace::kTitleRoom sits above each.
        const QRect s = QGuiApplication::primaryScreen()->availableGeometry();
        const int title = ScreenPlace::kTitleRoom;
        // The rows start 100 pixels below the top and 99 above the bottom, each 40 high, so a
        // 200-high window fits neither above the top row nor below the bottom row.
        const QRect topRow(s.left(), s.top() + 100, s.width(), 40);
        const QRect bottomRow(s.left(), s.bottom() - 99, s.width(), 40);
        const QRect leftHalf(s.left(), s.top(), s.width() / 2, s.height());
        // The 300-by-200 window overlaps both the top row and the left half.
        const QRect window(s.left() + 50, s.top() + 80, 300, 200);
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<QRect>("keep");
        QTest::addColumn<QRect>("placed");
        QTest::newRow("nothing to keep clear") << window << QRect() << window;
        QTest::newRow("apart already")
            << window.translated(0, 200) << topRow << window.translated(0, 200);
        // Only the title bar overlaps here; the inner rectangle is expected at the row's bottom
        // plus 5 plus kTitleRoom, so the whole frame clears the row.
        QTest::newRow("title bar over the area")
            << QRect(window.left(), topRow.bottom() + 10, 300, 200) << topRow
            << QRect(window.left(), topRow.bottom() + 5 + title, 300, 200);
        QTest::newRow("over a row near the top: below it")
            << window << topRow << QRect(window.left(), topRow.bottom() + 5 + title, 300, 200);
        QTest::newRow("over a row near the bottom: above it")
            << QRect(window.left(), bottomRow.top() - 50, 300, 200) << bottomRow
            << QRect(window.left(), bottomRow.top() - 4 - 200, 300, 200);
        QTest::newRow("over the left half: to its right")
            << window << leftHalf << QRect(leftHalf.right() + 5, window.top(), 300, 200);
        // When the area covers all of S there is no side to move to, and the rectangle comes back
        // unchanged.
        QTest::newRow("over the whole screen: stays") << window << s << window;
    }

    void placedClearOfAnArea()
    {
        QFETCH(QRect, rect);
        QFETCH(QRect, keep);
        QFETCH(QRect, placed);
        QCOMPARE(ScreenPlace::clearOf(rect, keep), placed);
    }
};

RINGMATE_TEST_MAIN_WIDGETS(TestCommonWidgets)
#include "tst_common_widgets.moc"
