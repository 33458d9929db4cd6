/*
 * Builds what the web board's tests run on. Database reads the settings, points them at a
 * temporary database, creates the tables and saves one user with AUTH 1. loopbackSettings picks a
 * free loopback port. RingingLine opens COM1 on a pseudo-terminal, feeds its calls to the call
 * pipeline and publishes each stored call to the board.
 */
#include "web_fixture.h"

#include "dm_cmn_u.h"
#include "folders.h"
#include "login_throttle.h"
#include "settings.h"
#include "web_board.h"

#include <QTcpServer>

namespace WebFixture {

Database::Database(const QString& userId, const QString& password)
{
    Folders::createAtStart();
    ReadInifile();
    file = std::make_unique<TempDatabase>();
    file->useInSettings();
    dm = std::make_unique<TdmCmn>();
    dm->InitTables();
    TUserRow user;
    user.USERID = userId;
    user.USERNM = QStringLiteral("佐藤");
    user.AUTH = 1;
    dm->SaveUser(user, password, true);
    LoginThrottle::recordSuccess();
}

Database::~Database() = default;

TWebSettings loopbackSettings(bool allowPlainHttp)
{
    QTcpServer probe;
    // Port 0 lets the system choose a free port. The probe closes when it goes out of scope, so
    // the board can bind the same port afterwards. A failed listen leaves the port at 0.
    probe.listen(QHostAddress::LocalHost, 0);
    TWebSettings settings;
    settings.enabled = true;
    settings.port = probe.serverPort();
    settings.bindAddress = "127.0.0.1";
    settings.allowPlainHttp = allowPlainHttp;
    return settings;
}

RingingLine::RingingLine(TWebBoard& board)
{
    m_com1.mapToCom(1);
    m_lines.setPortNos({"1"});
    // InitAryCommX returns false when the line opened, hence the negation.
    m_open = !m_lines.InitAryCommX();
    m_pipeline.start(Folders::dataFolder() + "/web_fixture_journal");
    m_pipeline.takeCallsFrom(m_lines);
    // With a direct connection, publish runs on the emitting thread at the moment the call is
    // stored.
    QObject::connect(&m_pipeline, &TCallPipeline::callStored, &board, &TWebBoard::publish,
                     Qt::DirectConnection);
}

RingingLine::~RingingLine()
{
    // The line is closed before the pipeline that takes its calls is shut down.
    m_lines.closeAll();
    m_pipeline.shutDown();
}

} // namespace WebFixture
