/*
 * Checks MsgBoxUi in two ways. lines computes a text width with MsgBoxUi::textWidth under a cap of
 * 40 hiragana widths. It lays each paragraph out at that width with QTextLayout, counts the lines
 * and rejects any short lone fragment. buttonsAnswerByTheirLetter installs MsgBoxUi and shows a
 * real box through MsgBox::show. From inside the modal loop, reached with whenModal, it presses
 * Alt with a letter. It then checks the answer and that every caption ends in a mnemonic.
 */
#include "modal_driver.h"
#include "msg_box.h"
#include "msg_box_ui.h"
#include "test_env.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextLayout>
#include <QtTest>

#include <memory>

// The width of a message box's text: a line that fits stays one line; a longer one is
// broken into lines of even length, never leaving the last few characters alone. Every
// button of a real box is answered from the keyboard by the letter its caption shows.
class TestMsgBoxUi : public QObject
{
    Q_OBJECT

private:
    // The lines a label of `width` makes of `paragraph`.
    static QStringList linesOf(const QString& paragraph, int width)
    {
        QTextLayout layout(paragraph, QApplication::font());
        QTextOption option;
        // Wrapping anywhere is needed for Japanese text, which has no spaces to break at.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        QStringList lines;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            // Each line's start and length index into paragraph, giving the characters that line
            // holds.
            lines << paragraph.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
        return lines;
    }

private Q_SLOTS:
    void lines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::newRow("short question") << QStringLiteral("削除してよろしいですか？") << 1;
        QTest::newRow("two paragraphs, each on one line")
            << QStringLiteral("既に同じ代表電話番号が存在するため登録できません。\r\n"
                              "登録済みの顧客情報を開いて確認しますか？")
            << 2;
        QTest::newRow("one long paragraph")
            << QStringLiteral("データベースファイルが見つからないか、開けません。"
                              "データベースの場所とファイルのアクセス権を確認してください。"
                              "接続先のサーバーが起動していることも確認してください。")
            << 3;
    }

    void lines()
    {
        QFETCH(QString, text);
        QFETCH(int, lines);
        const QFontMetrics metrics(QApplication::font());
        // The cap is the advance of 40 'あ', so a line holds at most 40 full-width characters.
        const int cap = 40 * metrics.horizontalAdvance(QChar(u'あ'));
        const int width = MsgBoxUi::textWidth(text, metrics, cap);
        QVERIFY(width <= cap);
        QStringList all;
        // Removing '\r' and splitting at '\n' makes each "\r\n" a paragraph break; each paragraph
        // is laid out on its own.
        for (const QString& paragraph : QString(text).remove('\r').split('\n')) {
            const QStringList broken = linesOf(paragraph, width);
            for (const QString& line : broken)
                QVERIFY2(line.size() >= 4 || broken.size() == 1, qPrintable(broken.join('|')));
            all << broken;
        }
        // The total over all paragraphs must match: one line for the short question, one for each
        // of the two paragraphs, three for the long one.
        QCOMPARE(all.size(), lines);
    }

    void buttonsAnswerByTheirLetter_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("answer");
        QTest::newRow("OK alone") << int(MsgBox::Ok) << int(Qt::Key_O) << int(MsgBox::Ok);
        QTest::newRow("OK or cancel: cancel")
            << int(MsgBox::Ok | MsgBox::Cancel) << int(Qt::Key_C) << int(MsgBox::Cancel);
        QTest::newRow("OK or cancel: OK")
            << int(MsgBox::Ok | MsgBox::Cancel) << int(Qt::Key_O) << int(MsgBox::Ok);
        QTest::newRow("yes or no: no")
            << int(MsgBox::Yes | MsgBox::No) << int(Qt::Key_N) << int(MsgBox::No);
        QTest::newRow("yes, no or cancel: yes")
            << int(MsgBox::Yes | MsgBox::No | MsgBox::Cancel) << int(Qt::Key_Y) << int(MsgBox::Yes);
        QTest::newRow("yes, no or cancel: cancel") << int(MsgBox::Yes | MsgBox::No | MsgBox::Cancel)
                                                   << int(Qt::Key_C) << int(MsgBox::Cancel);
    }

    void buttonsAnswerByTheirLetter()
    {
        QFETCH(int, buttons);
        QFETCH(int, key);
        QFETCH(int, answer);
        MsgBoxUi::install();
        QWidget owner;
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        QStringList captions;
        // Held by a shared pointer so the timer lambda owns its own copy of the flag, however long
        // the timer outlives this scope.
        auto fellBack = std::make_shared<bool>(false);
        whenModal<QMessageBox>([&captions, fellBack, key](QMessageBox* box) {
            for (QAbstractButton* button : box->buttons())
                captions << button->text();
            // The box itself must hold the keyboard (not only share its owner's activation).
            box->activateWindow();
            QTRY_VERIFY(QGuiApplication::focusWindow() == box->windowHandle());
            // Alt with the letter, as a mnemonic is pressed.
            QTest::keyClick(box, Qt::Key(key), Qt::AltModifier);
            // A letter that answers nothing must not leave the test waiting.
            QTimer::singleShot(10000, box, [box, fellBack] {
                *fellBack = true;
                // done(-1) ends the modal loop so show returns; fellBack turns the hang into a
                // named failure.
                box->done(-1);
            });
        });
        const int pressed =
            MsgBox::show(MsgBox::Kind::Confirmation, QStringLiteral("よろしいですか？"), buttons);
        MsgBox::setHandler(nullptr);
        QVERIFY2(!*fellBack, "the letter answered nothing");
        QCOMPARE(pressed, answer);
        // Each caption must end with "(&", a capital letter and ")", for example a caption ending
        // in "(&C)".
        static const QRegularExpression mnemonic(QStringLiteral("\\(&[A-Z]\\)$"));
        for (const QString& caption : captions)
            QVERIFY2(mnemonic.match(caption).hasMatch(), qPrintable(caption));
    }
};

RINGMATE_TEST_MAIN_WIDGETS(TestMsgBoxUi)
#include "tst_msg_box_ui.moc"
