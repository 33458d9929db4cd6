// An ordinary program of the desktop for the link tests, one that knows nothing of the
// messenger: a window titled by its first argument. Once its window is on the screen it
// appends to the file named by LINK_PROBE_LOG one line in the link probe's form ("started",
// process id, working folder, "window", its arguments) and runs until its window is closed or a
// minute has passed.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace {

void logStarted(const QStringList& arguments)
{
    QStringList encoded;
    for (const QString& argument : arguments)
        encoded << QString::fromLatin1(QUrl::toPercentEncoding(argument));
    QFile log(qEnvironmentVariable("LINK_PROBE_LOG"));
    if (log.open(QIODevice::WriteOnly | QIODevice::Append))
        log.write(QStringLiteral("started\t%1\t%2\twindow\t%3\n")
                      .arg(QCoreApplication::applicationPid())
                      .arg(QDir::currentPath(), encoded.join(' '))
                      .toUtf8());
}

// A close request that reaches a Qt window in the first moments after its first exposure can
// be lost (seen with Qt 6.4 on Xvfb), so the tests are told of the start a little after the
// window has been painted, as a user would see it.
class TitledWindow : public QWidget
{
public:
    explicit TitledWindow(const QStringList& arguments)
        : m_arguments(arguments)
    {
        setWindowTitle(arguments.value(0));
        resize(320, 120);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QWidget::paintEvent(event);
        if (m_logged)
            return;
        m_logged = true;
        QTimer::singleShot(250, this, [this] { logStarted(m_arguments); });
    }

private:
    QStringList m_arguments;
    bool m_logged = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList arguments = app.arguments();
    arguments.removeFirst();
    TitledWindow window(arguments);
    window.show();
    QTimer::singleShot(60000, &app, &QCoreApplication::quit);
    return QApplication::exec();
}
