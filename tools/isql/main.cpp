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
#include "db_location.h"
#include "db_login.h"
#include "fb_env.h"
#include "folders.h"
#include "settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>
#include <exception>
#include <vector>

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
