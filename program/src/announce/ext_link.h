#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class TdmCmn;
struct TInterfaceInfo;

// The link to other programs: hands a caller number to the program registered as an
// INTERFACE row, by starting it with the number on its command line (EXE), by writing the
// number to a text file it watches (TXT), by sending it to the copy already running, or by
// opening a URL built from the number (URL).
//
// Programs are started directly with a program and an argument list, never through a shell:
// the number is one argument of its own (or the end of the command's last argument), so
// whatever characters it holds reach the program unchanged and run nothing. A text file's
// name comes only from the registered path, the port number and the time; a number that
// goes into a URL is percent-encoded.
//
// A running program is found by the title it listens under on the messenger. It receives
// the value as a copy-data message (identifier 1, Shift-JIS text ending in NUL), the start
// request WM_USER + START_REQ and the end request WM_USER + END_REQ as posted messages, and
// kCloseMessage when it is to close before being started again. An ordinary program of the
// desktop is found by its window's title (or, without a display, by its process): it is not
// started a second time, and it is asked to close through its window when it is to be
// started again.
class TExtLink : public QObject
{
    Q_OBJECT

public:
    static constexpr int kWmUser = 0x400;
    // The posted message that asks a program to close (the desktop's close message number).
    static constexpr int kCloseMessage = 0x10;

    struct Remembered
    {
        QString title;
        QString endReq; // WM_USER + END_REQ, as decimal text
        bool database = false;
    };

    explicit TExtLink(TdmCmn& dm, QObject* parent = nullptr);

    // Who asked for the link: the user (a failure is shown in a box, the settings offered) or
    // an incoming call (nothing waits: the failure is logged and reported by linkFailed).
    enum class Origin
    {
        User,
        Call
    };

    // Hands `telNo` (or the customer's representative number of its phone-book row) to the
    // program registered under `ifNo`; `portNo` is the call's line, 0 for a manual link.
    // True when the program was reached.
    bool ExecCustProg(int ifNo, const QString& telNo, int portNo, Origin origin = Origin::User);

    // At the end of the program: the end request to every remembered program that runs.
    void SendEndReq();

    const QList<Remembered>& remembered() const { return m_remembered; }

    // The command-line arguments of `command` with `value` added: a command that is empty or
    // ends in a blank gets the value as an argument of its own, otherwise the value
    // completes the command's last argument ("/tel=" + number).
    static QStringList arguments(const QString& command, const QString& value);
    // The text file for a link: the registered path with the port and/or the time
    // ("yyyyMMddhhmmsszzz") put between its name and its extension.
    static QString textFileName(const QString& textPath, bool withPort, bool withTime, int portNo);
    static QString url(const QString& command, const QString& value);

Q_SIGNALS:
    // No program is registered under the number: the settings should be opened.
    void settingsRequested();
    // A link asked for by an incoming call failed, for the reason given.
    void linkFailed(const QString& reason);

private:
    void fail(const QString& reason, bool offerSettings = false);
    bool startProgram(const QString& execPath, const QStringList& arguments);
    QString startFailure(const TInterfaceInfo& info) const;
    // The program file of EXEC_PATH: absolute when it names a folder, else a name looked up
    // on the PATH.
    static QString programFile(const QString& execPath);
    static bool runsOnDesktop(const TInterfaceInfo& info);
    static void closeRunning(const QString& window, const TInterfaceInfo& info);
    bool runExe(const TInterfaceInfo& info, const QString& value, bool database);
    bool runTxt(const TInterfaceInfo& info, const QString& value, int portNo, bool database,
                bool& stop);
    bool runUrl(const TInterfaceInfo& info, const QString& value);
    void remember(const TInterfaceInfo& info, bool database);

    TdmCmn& m_dm;
    QList<Remembered> m_remembered;
    Origin m_origin = Origin::User;
    // Why the last start failed, in words for the user; empty when it did not fail.
    QString m_startProblem;
};
