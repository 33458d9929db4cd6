#pragma once

#include <QApplication>

#include <exception>
#include <functional>
#include <thread>

// The application object of ringmate_main. Exceptions never cross Qt's event loop: whatever
// an event handler lets escape is handed to the application-wide error handler that the
// main window installs. A termination signal (SIGTERM, SIGHUP, SIGINT) emits
// terminationRequested; the process ends within a few seconds of it in any case.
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
    // Ends the process at once, without unwinding: for the end after a termination signal,
    // once the caller has put everything that matters in order.
    [[noreturn]] static void endProcess();

Q_SIGNALS:
    void terminationRequested();

private:
    void watchTerminationSignal();

    std::thread m_signalWatcher;
};
