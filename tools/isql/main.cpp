// ringmate-isql [isql-fb options]
//
// Opens this installation's database in Firebird's isql-fb the way ringmate_main opens it:
// FIREBIRD names the program's own Firebird root and FIREBIRD_LOCK the user's own lock
// folder, so the tool and a running ringmate_main share one lock table. A bare isql-fb
// with another lock folder would not see the program's locks, and the two engines would
// overwrite each other's committed rows.
//
// The database is the one the settings file names (RINGMATE_DB/DB_PATH), else the default
// database file. The login is the program's database user (ISC_USER, unless set already);
// options such as -i script.sql, -q or -password are passed to isql-fb as given.
//
// Statements fed on standard input (not a terminal) are handed to isql-fb as its input file:
// isql-fb reads piped input through its line editor, which drops every byte from 0x80 up,
// while an input file keeps the Shift-JIS bytes of the data as they are. The input is read
// into a memory file first, which isql-fb opens by its /proc name (standard input itself may
// be a pipe that another user made, which the process may read but not open again).
//
// A runtime folder (XDG_RUNTIME_DIR) that is relative or unusable stops the tool before it
// opens anything: the lock folder would not be the one the running program uses.
#include "db_location.h"
#include "db_login.h"
#include "fb_env.h"
#include "folders.h"
#include "settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

QString databasePath()
{
    const AppSettings& s = gSettings();
    if (!s.dbPath.isEmpty())
        return s.dbPath;
    if (!s.dbPathSetting.isEmpty())
        return s.dbPathSetting;
    return Folders::defaultDatabaseFile();
}

// True when the options already say what isql-fb reads: an input file (-i, -input) or a
// metadata extract (-x, -a, -ex).
bool inputChosen(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray option = QByteArray(argv[i]).toLower();
        if (option.startsWith("-i") || option == "-x" || option.startsWith("-a") ||
            option.startsWith("-ex"))
            return true;
    }
    return false;
}

// Standard input copied into a memory file, positioned at its start and left open for
// isql-fb; -1 when it cannot be made.
int inputAsMemoryFile()
{
    const int file = ::memfd_create("ringmate-isql-input", 0);
    if (file < 0)
        return -1;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 || ::write(file, buffer, size_t(got)) != got) {
            ::close(file);
            return -1;
        }
    }
    ::lseek(file, 0, SEEK_SET);
    return file;
}

int fail(const QString& message)
{
    QTextStream(stderr) << "ringmate-isql: " << message << Qt::endl;
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    try {
        Folders::userRuntimeFolder();
        ReadInifile();
        const QString database = databasePath();
        if (DbLocation::parse(database).isFile() && !QFile::exists(database))
            return fail("データベースがありません: " + database);
        FbEnv::prepare();
        if (qEnvironmentVariableIsEmpty("ISC_USER"))
            qputenv("ISC_USER", DbLogin::user().toLocal8Bit());

        std::vector<QByteArray> words;
        words.push_back("isql-fb");
        for (int i = 1; i < argc; ++i)
            words.emplace_back(argv[i]);
        if (!::isatty(STDIN_FILENO) && !inputChosen(argc, argv)) {
            const int input = inputAsMemoryFile();
            if (input < 0)
                return fail("標準入力を読めません。");
            words.push_back("-i");
            words.push_back("/proc/self/fd/" + QByteArray::number(input));
        }
        words.push_back(QFile::encodeName(database));
        std::vector<char*> args;
        for (QByteArray& word : words)
            args.push_back(word.data());
        args.push_back(nullptr);
        std::fflush(stdout);
        ::execvp("isql-fb", args.data());
        return fail("isql-fb を起動できません (firebird3.0-utils)。");
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }
}
