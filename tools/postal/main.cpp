// ringmate-postal FILE
//
// Replaces the postal-code tables of this installation's database (the one the settings file
// names, else the default database, created when missing) with Japan Post's list of postal
// codes in FILE (KEN_ALL.CSV), as "郵便番号データ取込" of the main window does. The tables
// change in one step at the end: an error or Ctrl+C before then leaves the previous codes.
// Ends with 0 when the codes were replaced, 1 otherwise (the reason on standard error).
#include "app_error.h"
#include "diag_log.h"
#include "dm_cmn_u.h"
#include "folders.h"
#include "foundation.h"
#include "postal_codes.h"
#include "text_helpers.h"

#include <QCoreApplication>
#include <QTextStream>

#include <exception>

#include <unistd.h>

namespace {

int fail(const QString& message)
{
    QTextStream(stderr) << "ringmate-postal: " << message << Qt::endl;
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 1 || args.constFirst().startsWith('-'))
        return fail(QStringLiteral("使い方: ringmate-postal KEN_ALL.CSV"));
    // Said on the terminal: a start-up refusal otherwise goes to the error log only.
    try {
        Folders::userRuntimeFolder();
    } catch (const AppError& e) {
        return fail(e.message());
    }
    if (!Foundation::startUp())
        return 1;
    int result = 1;
    try {
        QTextStream err(stderr);
        err << QStringLiteral("郵便番号データを読んでいます: ") << args.constFirst() << Qt::endl;
        const QList<TPostalRow> rows = PostalCodes::parseFile(args.constFirst());
        TdmCmn dm;
        dm.EnsureDatabaseFile();
        const bool terminal = ::isatty(STDERR_FILENO);
        int shownPercent = -1;
        dm.ReplacePostalCodes(rows, [&](int done, int total) {
            const int percent = total ? int(qint64(done) * 100 / total) : 100;
            if (percent != shownPercent && (terminal || percent % 10 == 0)) {
                shownPercent = percent;
                err << (terminal ? "\r" : "")
                    << QStringLiteral("取込中 %1%（%2/%3件）")
                           .arg(percent)
                           .arg(GroupedNumber(done), GroupedNumber(total));
                if (!terminal)
                    err << '\n';
                err.flush();
            }
            return true;
        });
        if (terminal)
            err << '\n';
        err << QStringLiteral("郵便番号データを%1件取り込みました。")
                   .arg(GroupedNumber(rows.size()))
            << Qt::endl;
        result = 0;
    } catch (const AppError& e) {
        LogError("ringmate-postal " + e.message());
        result = fail(e.message());
    } catch (const std::exception& e) {
        result = fail(QString::fromUtf8(e.what()));
    }
    Foundation::shutDown();
    return result;
}
