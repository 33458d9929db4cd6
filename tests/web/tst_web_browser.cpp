// The web call board in a real browser (headless Chromium): the login refused and held back
// by the waiting rule, a call rung on a pseudo-terminal line appearing on the open page, a
// caller's name with markup shown as text, logging out; the page at phone and desktop width.
// Set RINGMATE_SCREENSHOT_DIR to keep the screenshots.
#include "clock.h"
#include "dm_cmn_u.h"
#include "headless_browser.h"
#include "login_throttle.h"
#include "test_env.h"
#include "web_board.h"
#include "web_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QtTest>

#include <memory>

namespace {

const QString kUser = "sato";
const QString kPassword = "board-pass";
const QString kMarkupName = QStringLiteral("<b>山田</b><script>window.hacked=1</script>商店");

// A script that types into the login form and sends it, as a user would.
QString typeLogin(const QString& user, const QString& password)
{
    return QString("document.getElementById('user').value = %1;"
                   "document.getElementById('password').value = %2;"
                   "document.getElementById('login').click(); true")
        .arg(QString("'%1'").arg(user), QString("'%1'").arg(password));
}

QString pageText()
{
    return "document.body ? document.body.innerText : ''";
}

} // namespace

class TestWebBrowser : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<WebFixture::Database> m_db;
    std::unique_ptr<TWebBoard> m_board;
    std::unique_ptr<HeadlessBrowser> m_browser;

    QString url(const QString& path) const
    {
        return QString("http://127.0.0.1:%1%2").arg(m_board->port()).arg(path);
    }

    void keepScreenshot(const QString& name, int width, int height)
    {
        m_browser->setViewport(width, height, width < 600);
        QTest::qWait(300); // the layout settles after the resize
        const QByteArray png = m_browser->screenshot();
        const QImage shot = QImage::fromData(png, "PNG");
        QCOMPARE(shot.width(), width);
        const QString folder = qEnvironmentVariable("RINGMATE_SCREENSHOT_DIR");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        QFile file(folder + "/" + name + ".png");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(png);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (HeadlessBrowser::program().isEmpty())
            QSKIP("Chromium is not installed (apt-get install chromium)");
        m_db = std::make_unique<WebFixture::Database>(kUser, kPassword);
        m_board = std::make_unique<TWebBoard>();
        QVERIFY(m_board->start(WebFixture::loopbackSettings()));
        m_browser = std::make_unique<HeadlessBrowser>();
        QVERIFY2(m_browser->start(), qPrintable(m_browser->error()));
        m_browser->setViewport(1280, 800, false);
    }

    void cleanupTestCase()
    {
        m_browser.reset();
        m_board.reset();
        m_db.reset();
    }

    void withoutSessionTheBrowserGetsTheLoginPage()
    {
        QVERIFY(m_browser->navigate(url("/")));
        QCOMPARE(m_browser->evaluate("location.pathname").toString(), QString("/login"));
        QVERIFY(m_browser->navigate(url("/search?q=03")));
        QCOMPARE(m_browser->evaluate("location.pathname").toString(), QString("/login"));
    }

    void wrongPasswordAndTheWaitingRule()
    {
        Clock::setFixed(QDateTime(QDate(2026, 12, 13), QTime(9, 0)));
        QVERIFY(m_browser->navigate(url("/login")));
        for (int i = 0; i < LoginThrottle::kFreeTries; ++i) {
            m_browser->evaluate(typeLogin(kUser, "wrong"));
            QVERIFY(m_browser->waitFor(pageText() + ".includes('" +
                                       LoginThrottle::refusedMessage() + "')"));
            QCOMPARE(m_browser->evaluate("location.pathname").toString(), QString("/login"));
        }
        m_browser->evaluate(typeLogin(kUser, kPassword));
        QVERIFY(m_browser->waitFor(pageText() + ".includes('" +
                                   LoginThrottle::waitMessage(LoginThrottle::kFirstWaitSeconds) +
                                   "')"));
        QCOMPARE(m_browser->evaluate("location.pathname").toString(), QString("/login"));
        keepScreenshot("login-waiting-phone", 390, 844);
        Clock::reset();
        LoginThrottle::recordSuccess();
    }

    // An open board follows the program: after a restart (sessions end with the program) the
    // page finds its way to the login page by itself, and after logging in it is live again.
    void boardRecoversAfterRestart()
    {
        QVERIFY(m_browser->navigate(url("/login")));
        m_browser->evaluate(typeLogin(kUser, kPassword));
        QVERIFY(m_browser->waitFor("location.pathname === '/'"));
        QVERIFY(m_browser->waitFor("document.getElementById('live').className === 'live on'"));
        TWebSettings settings = WebFixture::loopbackSettings();
        settings.port = m_board->port();
        m_board.reset();
        m_board = std::make_unique<TWebBoard>();
        QVERIFY(m_board->start(settings));
        QVERIFY(m_browser->waitFor("location.pathname === '/login'", 20000));
        m_browser->evaluate(typeLogin(kUser, kPassword));
        QVERIFY(m_browser->waitFor("document.getElementById('live') && "
                                   "document.getElementById('live').className === 'live on'"));
    }

    // Logged in, the page listens for calls: one rung on the line is on it within a second,
    // its name (markup and a script) shown as text. Logging out ends the session.
    void callAppearsAndLogout()
    {
        WebFixture::RingingLine line(*m_board);
        QVERIFY(line.open());
        TCallPipeline& pipeline = line.pipeline();
        m_db->dm->InsertTels({"0312345678", "0312345678", kMarkupName, QString()});
        for (const char* number : {"0455556666", "09011112222"})
            pipeline.take(2, number);
        QVERIFY(QTest::qWaitFor([&] { return pipeline.idle(); }, 10000));

        m_browser->setViewport(1280, 800, false);
        QVERIFY(m_browser->navigate(url("/login")));
        m_browser->evaluate(typeLogin(kUser, kPassword));
        QVERIFY(
            m_browser->waitFor("location.pathname === '/' && document.getElementById('calls')"));
        QVERIFY(m_browser->waitFor("document.getElementById('live').className === 'live on'"));

        QElapsedTimer rang;
        rang.start();
        QVERIFY(line.ring("0312345678"));
        const QString shown = "document.querySelector('#calls tbody tr td.number') && "
                              "document.querySelector('#calls tbody tr td.number').textContent "
                              "=== '0312345678'";
        QVERIFY(QTest::qWaitFor([&] { return m_browser->evaluate("!!(" + shown + ")").toBool(); },
                                5000));
        const qint64 elapsed = rang.elapsed();
        QVERIFY2(elapsed < 1000, qPrintable(QString("took %1 ms").arg(elapsed)));

        QCOMPARE(
            m_browser->evaluate("document.querySelector('#calls tbody tr td.name').textContent")
                .toString(),
            kMarkupName);
        QVERIFY(m_browser->evaluate("window.hacked === undefined").toBool());
        QCOMPARE(m_browser->evaluate("document.querySelectorAll('#calls b, #calls script').length")
                     .toInt(),
                 0);
        QCOMPARE(m_browser->evaluate("document.querySelectorAll('#calls tbody tr').length").toInt(),
                 3);
        QTest::qWait(3200); // the new row's highlight fades before the pictures
        keepScreenshot("board-desktop", 1280, 800);
        keepScreenshot("board-phone", 390, 844);

        // The page as rendered by the server shows the same name as text too.
        QVERIFY(m_browser->navigate(url("/")));
        QCOMPARE(
            m_browser->evaluate("document.querySelector('#calls tbody tr td.name').textContent")
                .toString(),
            kMarkupName);
        QVERIFY(m_browser->evaluate("window.hacked === undefined").toBool());

        m_browser->setViewport(1280, 800, false);
        m_browser->evaluate("document.getElementById('logout').click(); true");
        QVERIFY(m_browser->waitFor("location.pathname === '/login'"));
        QTRY_COMPARE(m_board->streamCount(), 0);
        QVERIFY(m_browser->navigate(url("/")));
        QCOMPARE(m_browser->evaluate("location.pathname").toString(), QString("/login"));
    }
};

RINGMATE_TEST_MAIN_CORE(TestWebBrowser)
#include "tst_web_browser.moc"
