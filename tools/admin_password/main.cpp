// ringmate-admin-password USERID
//
// The way back for an office whose administrators can no longer log in (the password lost,
// the validity dates passed, the user deleted): USERID of this installation's database (the
// one the settings file names, else the default database) becomes a valid administrator
// again, with the new password read from the terminal without echo (typed twice) or, when
// standard input is not a terminal, from its first line. The password never goes on the
// command line, where every user of the computer could read it. The wait after wrong logins
// is cleared. Run it as the account that runs ringmate (from root: runuser -u <account> --
// ringmate-admin-password USERID). Ends with 0 when the user has been set, 1 otherwise.
#include "app_error.h"
#include "diag_log.h"
#include "dm_cmn_u.h"
#include "folders.h"
#include "foundation.h"
#include "login_throttle.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <exception>
#include <string>

#include <termios.h>
#include <unistd.h>

namespace {

constexpr int kLongestPassword = 64;

int fail(const QString& message)
{
    QTextStream(stderr) << "ringmate-admin-password: " << message << Qt::endl;
    return 1;
}

// One line of standard input without its line end; with `prompt` on a terminal, unechoed.
bool readLine(const QString& prompt, QString& line)
{
    const bool terminal = ::isatty(STDIN_FILENO);
    termios saved{};
    if (terminal) {
        QTextStream(stderr) << prompt << Qt::flush;
        ::tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string bytes;
    int c = 0;
    while ((c = std::getchar()) != EOF && c != '\n')
        bytes.push_back(char(c));
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        QTextStream(stderr) << QStringLiteral("\n") << Qt::flush;
    }
    if (!bytes.empty() && bytes.back() == '\r')
        bytes.pop_back();
    line = QString::fromStdString(bytes);
    return c != EOF || !bytes.empty();
}

// The new password, or a null string after telling why there is none.
QString newPassword()
{
    QString password;
    if (!readLine(QStringLiteral("新しいパスワード: "), password) || password.isEmpty()) {
        fail(QStringLiteral("パスワードが入力されていません。"));
        return QString();
    }
    if (password.size() > kLongestPassword) {
        fail(QStringLiteral("パスワードは%1文字以内にしてください。").arg(kLongestPassword));
        return QString();
    }
    if (::isatty(STDIN_FILENO)) {
        QString again;
        readLine(QStringLiteral("もう一度入力してください: "), again);
        if (again != password) {
            fail(QStringLiteral("2回の入力が一致しません。"));
            return QString();
        }
    }
    return password;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 1 || args.constFirst().startsWith('-'))
        return fail(QStringLiteral("使い方: ringmate-admin-password ユーザID  "
                                   "(パスワードは端末または標準入力から読みます)"));
    try {
        Folders::userRuntimeFolder();
    } catch (const AppError& e) {
        return fail(e.message());
    }
    if (!Foundation::startUp())
        return 1;
    int result = 1;
    const QString password = newPassword();
    if (!password.isNull()) {
        try {
            TdmCmn dm;
            dm.RecoverAdministrator(args.constFirst(), password);
            LoginThrottle::recordSuccess();
            QTextStream(stderr) << QStringLiteral("ユーザ「%1」を有効な管理者にし、パスワードを"
                                                  "設定しました。")
                                       .arg(args.constFirst())
                                << Qt::endl;
            result = 0;
        } catch (const AppError& e) {
            result = fail(e.message());
        } catch (const std::exception& e) {
            result = fail(QString::fromUtf8(e.what()));
        }
    }
    Foundation::shutDown();
    return result;
}
