#include "msg_box_ui.h"
#include "test_env.h"

#include <QApplication>
#include <QFontMetrics>
#include <QTextLayout>
#include <QtTest>

// The width of a message box's text: a line that fits stays one line; a longer one is
// broken into lines of even length, never leaving the last few characters alone.
class TestMsgBoxUi : public QObject
{
    Q_OBJECT

private:
    // The lines a label of `width` makes of `paragraph`.
    static QStringList linesOf(const QString& paragraph, int width)
    {
        QTextLayout layout(paragraph, QApplication::font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        QStringList lines;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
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
        const int cap = 40 * metrics.horizontalAdvance(QChar(u'あ'));
        const int width = MsgBoxUi::textWidth(text, metrics, cap);
        QVERIFY(width <= cap);
        QStringList all;
        for (const QString& paragraph : QString(text).remove('\r').split('\n')) {
            const QStringList broken = linesOf(paragraph, width);
            for (const QString& line : broken)
                QVERIFY2(line.size() >= 4 || broken.size() == 1, qPrintable(broken.join('|')));
            all << broken;
        }
        QCOMPARE(all.size(), lines);
    }
};

RINGMATE_TEST_MAIN_WIDGETS(TestMsgBoxUi)
#include "tst_msg_box_ui.moc"
