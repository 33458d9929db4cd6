// An ordinary program of the desktop for the link tests, one that knows nothing of the
// messenger: a window titled by its first argument. It appends to the file named by
// LINK_PROBE_LOG one line in the link probe's form ("started", process id, working folder,
// "window", its arguments) and runs until its window is closed or a minute has passed.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QUrl>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList arguments = app.arguments();
    arguments.removeFirst();
    QWidget window;
    window.setWindowTitle(arguments.value(0));
    window.resize(320, 120);
    window.show();
    QStringList encoded;
    for (const QString& argument : arguments)
        encoded << QString::fromLatin1(QUrl::toPercentEncoding(argument));
    QFile log(qEnvironmentVariable("LINK_PROBE_LOG"));
    if (log.open(QIODevice::WriteOnly | QIODevice::Append))
        log.write(QStringLiteral("started\t%1\t%2\twindow\t%3\n")
                      .arg(QCoreApplication::applicationPid())
                      .arg(QDir::currentPath(), encoded.join(' '))
                      .toUtf8());
    log.close();
    QTimer::singleShot(60000, &app, &QCoreApplication::quit);
    return QApplication::exec();
}
