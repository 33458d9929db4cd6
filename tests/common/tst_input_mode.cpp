/*
 * Runs ImeMode::apply once for each Kana::InputMode on a shown line edit that does not have focus
 * yet. A data table gives, per mode, whether Qt::ImhPreferLatin should be set afterwards. Each run
 * also requires that the call moves focus to the edit and leaves ImhNoPredictiveText as it was.
 */
#include "input_mode.h"
#include "test_env.h"

#include <QApplication>
#include <QLineEdit>
#include <QtTest>

// Input modes of edit controls: only direct input asks the input method for latin text.
class TestInputMode : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void apply_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("preferLatin");
        // The edit starts with ImhPreferLatin already set, so true for None means that mode leaves
        // the existing hints alone rather than setting them.
        QTest::newRow("none keeps the hints") << int(Kana::InputMode::None) << true;
        QTest::newRow("hiragana") << int(Kana::InputMode::Hiragana) << false;
        QTest::newRow("full katakana") << int(Kana::InputMode::FullKatakana) << false;
        QTest::newRow("full alphanumeric") << int(Kana::InputMode::FullAlphanumeric) << false;
        QTest::newRow("half katakana") << int(Kana::InputMode::HalfKatakana) << false;
        QTest::newRow("direct") << int(Kana::InputMode::Direct) << true;
        QTest::newRow("character code") << int(Kana::InputMode::CharacterCode) << false;
    }

    void apply()
    {
        QFETCH(int, mode);
        QFETCH(bool, preferLatin);
        QWidget window;
        auto* other = new QLineEdit(&window);
        auto* edit = new QLineEdit(&window);
        edit->setInputMethodHints(Qt::ImhPreferLatin | Qt::ImhNoPredictiveText);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Focus goes to the other edit first, so the later focus check can only pass if the apply
        // call moved focus to the edit.
        other->setFocus();
        ImeMode::apply(edit, Kana::InputMode(mode));
        QTRY_VERIFY(edit->hasFocus());
        QCOMPARE(edit->inputMethodHints().testFlag(Qt::ImhPreferLatin), preferLatin);
        QVERIFY(edit->inputMethodHints().testFlag(Qt::ImhNoPredictiveText));
    }
};

RINGMATE_TEST_MAIN_WIDGETS(TestInputMode)
#include "tst_input_mode.moc"
