#pragma once

#include <QProcess>
#include <QString>

// An X server of the test's own (Xvfb); it tells its display number once it is ready.
class XvfbDisplay
{
public:
    // Why no X server can be started here, or empty.
    static QString missing();

    bool start();
    ~XvfbDisplay();
    // ":N" once started.
    const QString& display() const { return m_display; }

private:
    QProcess m_process;
    QString m_display;
};
