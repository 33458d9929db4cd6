// A small program for the link tests: it appends to the file named by LINK_PROBE_LOG one
// line with its process id, working folder and arguments, listens on the messenger under
// LINK_PROBE_TITLE (when set) and appends one line per message it receives. Without a title
// it ends at once; with one, on the close message or after a minute.
#include "folders.h"
#include "messenger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QUrl>

namespace {

void note(const QString& line)
{
    QFile file(qEnvironmentVariable("LINK_PROBE_LOG"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(line.toUtf8() + '\n');
}

// Each text percent-encoded, so that blanks, tabs and line ends inside it survive the log.
QString encoded(const QStringList& texts)
{
    QStringList parts;
    for (const QString& text : texts)
        parts << QString::fromLatin1(QUrl::toPercentEncoding(text));
    return parts.join(' ');
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Folders::createAtStart();
    QStringList arguments = app.arguments();
    arguments.removeFirst();
    Messenger messenger;
    const QString title = qEnvironmentVariable("LINK_PROBE_TITLE");
    QObject::connect(&messenger, &Messenger::copyDataReceived, [](int id, const QByteArray& data) {
        note("copydata\t" + QString::number(id) + "\t" + encoded({Messenger::copyDataText(data)}));
    });
    QObject::connect(&messenger, &Messenger::messagePosted, [&](int number) {
        note("posted\t" + QString::number(number));
        if (number == 0x10) {
            messenger.close();
            QCoreApplication::quit();
        }
    });
    const bool listening = !title.isEmpty() && messenger.listen(title);
    note("started\t" + QString::number(QCoreApplication::applicationPid()) + "\t" +
         QDir::currentPath() + "\t" + (listening ? "listening" : "silent") + "\t" +
         encoded(arguments));
    if (!listening)
        return 0;
    QTimer::singleShot(60000, &app, &QCoreApplication::quit);
    return QCoreApplication::exec();
}
