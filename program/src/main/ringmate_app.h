#pragma once

#include <QApplication>

#include <exception>
#include <functional>

// The application object of ringmate_main. Exceptions never cross Qt's event loop: whatever
// an event handler lets escape is handed to the application-wide error handler that the
// main window installs. SIGTERM asks for the same orderly end as closing the program.
class TRingmateApp : public QApplication
{
    Q_OBJECT

public:
    using ErrorHandler = std::function<void(const std::exception& error)>;

    TRingmateApp(int& argc, char** argv);
    ~TRingmateApp() override;

    bool notify(QObject* receiver, QEvent* event) override;

    static void setErrorHandler(ErrorHandler handler);
    // Hands an error to the installed handler (or logs it when none is installed yet).
    static void handleError(const std::exception& error);

Q_SIGNALS:
    void terminationRequested();

private:
    void watchTerminationSignal();
};
