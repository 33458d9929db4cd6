/*
 * ExecCustProg is the single entry. It picks the number to hand over, loads the INTERFACE row of
 * the registration, and dispatches on IF_TYPE to runExe, runTxt or runUrl. Each of those chooses
 * between reaching a running copy and starting a new one. A failure leaves its cause in
 * m_startProblem, which startFailure turns into the user's text. fail then shows that text in a
 * box or logs and signals it, depending on the m_origin set for the current call. Each program
 * reached is remembered by title, so SendEndReq can post its end request when this program ends.
 */
#include "ext_link.h"

#include "clock.h"
#include "codec.h"
#include "desktop_windows.h"
#include "diag_log.h"
#include "dm_cmn_u.h"
#include "messenger.h"
#include "msg_box.h"
#include "shell_ops.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

namespace {

const QString kStartFailed = QStringLiteral("プログラムの起動に失敗しました。");

// A registration whose program path contains MSACCESS.EXE, in any case, counts as the database
// application. It is never sent the number, the start request or the end request.
bool isDatabaseApplication(const QString& execPath)
{
    return execPath.contains(QLatin1String("MSACCESS.EXE"), Qt::CaseInsensitive);
}

// The window a program listens under; empty when it does not run (or has no title).
QString findWindow(const QString& title)
{
    return title.isEmpty() ? QString() : MessengerClient::findWindow(title);
}

} // namespace

TExtLink::TExtLink(TdmCmn& dm, QObject* parent)
    : QObject(parent)
    , m_dm(dm)
{
}

QStringList TExtLink::arguments(const QString& command, const QString& value)
{
    // E.g. value "0312": command "/tel=" gives ["/tel=0312"], command "-n " gives ["-n", "0312"],
    // and an empty command gives ["0312"].
    QStringList args = QProcess::splitCommand(command);
    if (args.isEmpty() || command.isEmpty() || command.back().isSpace())
        args.append(value);
    else
        args.last().append(value);
    return args;
}

QString TExtLink::textFileName(const QString& textPath, bool withPort, bool withTime, int portNo)
{
    // A relative path is taken against the current directory, and cleanPath removes "." and ".."
    // parts.
    const QFileInfo info(QDir::cleanPath(QDir(QDir::currentPath()).absoluteFilePath(textPath)));
    if (!withPort && !withTime)
        return info.filePath();
    const QString suffix = info.suffix();
    const QString name = info.completeBaseName();
    // E.g. "out/call.txt" with port 2 and the time gives "out/call2_<17 digits>.txt". A name
    // without a suffix gets no extension, and a name such as "a.b.txt" keeps "a.b" as its name.
    const QString extension = suffix.isEmpty() ? QString() : "." + suffix;
    QString middle;
    if (withPort)
        middle += QString::number(portNo);
    if (withTime)
        middle += "_" + Clock::now().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
    return info.dir().filePath(name + middle + extension);
}

QString TExtLink::url(const QString& command, const QString& value)
{
    // Only the value is percent-encoded, so a space becomes %20 while the command is kept as the
    // fixed start of the address.
    return command + QString::fromLatin1(QUrl::toPercentEncoding(value));
}

void TExtLink::fail(const QString& reason, bool offerSettings)
{
    // For a call nobody waits at the screen, so no box is shown and the settings are never
    // offered, even when asked for.
    if (m_origin == Origin::Call) {
        LogError("ExecCustProg: " + reason);
        Q_EMIT linkFailed(reason);
        return;
    }
    MsgBox::show(MsgBox::Kind::Warning, reason);
    if (offerSettings)
        Q_EMIT settingsRequested();
}

bool TExtLink::ExecCustProg(int ifNo, const QString& telNo, int portNo, Origin origin)
{
    // The origin and the failure cause belong to this call alone; fail and the run methods read
    // them.
    m_origin = origin;
    m_startProblem.clear();
    LogDetail("TfrmMain.ExecCustProg InterfaceNo=" + QString::number(ifNo) + " TelNo=" + telNo +
              " PortNo=" + QString::number(portNo));

    // A number of the phone book goes as its customer's representative number.
    QString value = telNo;
    TTels tels;
    // Only a non-blank representative number replaces the dialled one; a number not in the phone
    // book goes as dialled.
    if (!telNo.isEmpty() && m_dm.GetTels(telNo, tels) && !tels.CUST_TEL_NON.trimmed().isEmpty())
        value = tels.CUST_TEL_NON;

    TInterfaceInfo info;
    if (!m_dm.GetInterfaceInfo(QString::number(ifNo), info)) {
        fail(QStringLiteral("起動プログラムを設定してください。"), true);
        return false;
    }
    LogDetail(" IfName=" + info.IF_NAME);
    LogDetail(" IfType=" + info.IF_TYPE);
    LogDetail(" ExecPath=" + info.EXEC_PATH);
    LogDetail(" TextPath=" + info.TEXT_PATH);
    LogDetail(" Command=" + info.COMMAND);
    LogDetail(" IfCapt=" + info.CAPTION);
    LogDetail(" StartReq=" + QString::number(kWmUser + info.START_REQ));
    LogDetail(" EndReq=" + QString::number(kWmUser + info.END_REQ));
    LogDetail(" EveryClose=" + info.EVERY_CLOSE);
    LogDetail(" TextPort=" + info.TEXT_PORT);

    const bool database = isDatabaseApplication(info.EXEC_PATH);
    const QString type = info.IF_TYPE.trimmed().toUpper();
    bool reached = false;
    // IF_TYPE is compared after trimming and upper-casing; any other type reaches nothing and is
    // reported as a start failure.
    if (type == QLatin1String("EXE")) {
        reached = runExe(info, value, database);
    } else if (type == QLatin1String("TXT")) {
        bool stop = false;
        reached = runTxt(info, value, portNo, database, stop);
        // runTxt has already reported its own failure through fail, so the general start-failure
        // text is not added.
        if (stop)
            return false;
    } else if (type == QLatin1String("URL")) {
        reached = runUrl(info, value);
    }
    if (!reached) {
        fail(startFailure(info));
        return false;
    }
    // Only a link that reached its program is remembered for SendEndReq.
    remember(info, database);
    return true;
}

QString TExtLink::programFile(const QString& execPath)
{
    // A bare name is left as it is, so that it is looked up on the PATH.
    return execPath.contains('/') ? QFileInfo(execPath).absoluteFilePath() : execPath;
}

// A program that does not speak the messenger, already running: a window of the registered
// title among the desktop's windows or, where there is no display, a process of the program
// file. Without a title nothing is looked for, as the registration asks for a new copy then.
bool TExtLink::runsOnDesktop(const TInterfaceInfo& info)
{
    const QString title = info.CAPTION.trimmed();
    if (title.isEmpty())
        return false;
    // With a display, the window answer is final even when no window is found; the process check
    // happens only where no display could be opened.
    const DesktopWindows::Found found = DesktopWindows::hasWindowTitled(title);
    if (found != DesktopWindows::Found::NoDisplay) {
        LogDetail("DesktopWindow Caption=" + title +
                  (found == DesktopWindows::Found::Yes ? " found" : " not found"));
        return found == DesktopWindows::Found::Yes;
    }
    QString program = programFile(info.EXEC_PATH.trimmed());
    // processRunning needs a full path, so a bare name is looked up on the PATH; a name not found
    // there becomes empty and counts as not running.
    if (!program.isEmpty() && !program.contains('/'))
        program = QStandardPaths::findExecutable(program);
    const bool running = !program.isEmpty() && DesktopWindows::processRunning(program);
    LogDetail("DesktopProcess Program=" + program + (running ? " running" : " not running"));
    return running;
}

// Before a new copy starts: the running one closes, through the messenger or, for another
// program, through its window's close request.
void TExtLink::closeRunning(const QString& window, const TInterfaceInfo& info)
{
    if (!window.isEmpty())
        MessengerClient::postMessage(window, kCloseMessage);
    else if (DesktopWindows::closeWindowTitled(info.CAPTION.trimmed()))
        LogDetail("DesktopWindow Caption=" + info.CAPTION.trimmed() + " close requested");
}

bool TExtLink::startProgram(const QString& execPath, const QStringList& arguments)
{
    // A program given with a folder runs in that folder; a bare name runs in this application's
    // folder.
    const QString folder = execPath.contains('/') ? QFileInfo(execPath).absolutePath()
                                                  : QCoreApplication::applicationDirPath();
    const QString program = programFile(execPath);
    LogDetail("ExecProgram=" + program + " Args=" + arguments.join(' ') + " Dir=" + folder);
    // Any problem ShellOps::programProblem names becomes the reason shown to the user, and nothing
    // is started.
    m_startProblem = ShellOps::programProblem(program);
    if (!m_startProblem.isEmpty())
        return false;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(folder);
    // startDetached leaves the program running after this QProcess is gone; on failure its
    // errorString becomes the reason.
    if (process.startDetached())
        return true;
    m_startProblem = process.errorString();
    return false;
}

// What the user is told when the link did not reach its program: which registration, which
// program, and why.
QString TExtLink::startFailure(const TInterfaceInfo& info) const
{
    QString text = kStartFailed + QStringLiteral("\r\n外部接続: ") + QString::number(info.IF_NO) +
                   " " + info.IF_NAME;
    if (!info.EXEC_PATH.trimmed().isEmpty())
        text += QStringLiteral("\r\nプログラム: ") + info.EXEC_PATH.trimmed();
    if (!m_startProblem.isEmpty())
        text += QStringLiteral("\r\n理由: ") + m_startProblem;
    return text;
}

bool TExtLink::runExe(const TInterfaceInfo& info, const QString& value, bool database)
{
    const QString window = findWindow(info.CAPTION);
    LogDetail("strWinCap=" + info.CAPTION + " wk=" + window);
    // EVERY_CLOSE "1" always starts a new copy, after asking any running one to close.
    if (info.EVERY_CLOSE == QLatin1String("1")) {
        closeRunning(window, info);
        return startProgram(info.EXEC_PATH, arguments(info.COMMAND, value));
    }
    if (window.isEmpty()) {
        // A running program that cannot be handed the number keeps its copy: no second one.
        if (runsOnDesktop(info))
            return true;
        return startProgram(info.EXEC_PATH, arguments(info.COMMAND, value));
    }
    if (database) {
        // The database application's form window has no counterpart here: nothing to send.
        LogDetail("access wk=");
        return true;
    }
    // Only a messenger window of a program other than the database application is handed the
    // number.
    MessengerClient::sendCopyData(window, 1, Messenger::copyDataBytes(value));
    return true;
}

bool TExtLink::runTxt(const TInterfaceInfo& info, const QString& value, int portNo, bool database,
                      bool& stop)
{
    if (info.TEXT_PATH.trimmed().isEmpty()) {
        fail(QStringLiteral("テキスト出力先を設定してください。"));
        stop = true;
        return false;
    }
    const QString path =
        textFileName(info.TEXT_PATH.trimmed(), info.TEXT_PORT == "1", info.TEXT_DT == "1", portNo);
    LogDetail("TextFile=" + path);
    // QSaveFile writes a temporary file and renames it on commit, so the watching program never
    // reads a half-written number. The fallback writes in place where no temporary file can be
    // made.
    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly) || file.write(Sjis::encode(value) + "\r\n") < 0 ||
        !file.commit()) {
        const QString message = QStringLiteral("テキストファイルに書き込めません。\r\n") + path +
                                "\r\n" + file.errorString();
        // For a user link the message is also logged here, since fail only logs for a call.
        if (m_origin == Origin::User)
            LogError(message);
        fail(message);
        stop = true;
        return false;
    }

    // The command's arguments go unchanged, without the number, because the program reads the
    // number from the file.
    const QStringList commandArgs = QProcess::splitCommand(info.COMMAND);
    const QString window = findWindow(info.CAPTION);
    LogDetail("strWinCap=" + info.CAPTION + " wk=" + window);
    if (info.EVERY_CLOSE == QLatin1String("1")) {
        closeRunning(window, info);
        return startProgram(info.EXEC_PATH, commandArgs);
    }
    if (window.isEmpty()) {
        // A running program reads the file it watches.
        if (runsOnDesktop(info))
            return true;
        return startProgram(info.EXEC_PATH, commandArgs);
    }
    // A messenger copy is told with the start request to read the file; the database application
    // gets nothing.
    if (!database)
        MessengerClient::postMessage(window, kWmUser + info.START_REQ);
    return true;
}

bool TExtLink::runUrl(const TInterfaceInfo& info, const QString& value)
{
    const QString address = url(info.COMMAND, value);
    LogDetail("Url=" + address);
    // With a program registered, the address is its only argument; otherwise the desktop's default
    // handler opens it.
    if (!info.EXEC_PATH.trimmed().isEmpty())
        return startProgram(info.EXEC_PATH.trimmed(), {address});
    // StrictMode rejects a malformed address before it is handed to the desktop.
    const QUrl target(address, QUrl::StrictMode);
    if (!target.isValid()) {
        m_startProblem = QStringLiteral("URL「%1」が正しくありません。").arg(address);
        return false;
    }
    if (QDesktopServices::openUrl(target))
        return true;
    m_startProblem = QStringLiteral("URLを開く既定のブラウザがありません。");
    return false;
}

void TExtLink::remember(const TInterfaceInfo& info, bool database)
{
    // One entry per title: a program linked again keeps the end request and database flag from its
    // first link.
    for (const Remembered& known : m_remembered)
        if (known.title == info.CAPTION)
            return;
    m_remembered.append({info.CAPTION, QString::number(kWmUser + info.END_REQ), database});
}

void TExtLink::SendEndReq()
{
    LogDetail("TfrmMain.SendEndReq");
    for (const Remembered& program : m_remembered) {
        if (program.database)
            continue; // its form window has no counterpart here
        // Only a program whose messenger window is still found gets its end request, posted as the
        // number stored by remember.
        const QString window = findWindow(program.title);
        if (window.isEmpty())
            continue;
        LogDetail("SendEndReq Caption=" + program.title + " Msg=" + program.endReq);
        MessengerClient::postMessage(window, program.endReq.toInt());
    }
}
