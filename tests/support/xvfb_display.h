#pragma once

#include <QProcess>
#include <QString>

// An X server of the test's own (Xvfb), for a program whose boxes and dialogs must wait for
// a click as they do on a desktop. It tells its display number once it is ready.
class XvfbDisplay
{
public:
    XvfbDisplay() = default;
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    // False when Xvfb could not be started or did not say its display.
    bool start();
    // ":<number>", for DISPLAY.
    const QString& display() const { return m_display; }
    // Empty when Xvfb is installed, otherwise the reason a test skips.
    static QString missing();

private:
    QProcess m_process;
    QString m_display;
};
