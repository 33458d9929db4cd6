/*
 * Runs one piece of work on a new thread while the calling thread runs a local event loop, so the
 * progress window and the rest of the program stay responsive. The worker and the window share one
 * TaskProgress: the work writes maximum and value, a 100 ms timer copies them into the window, and
 * the window's cancel button sets the flag the work polls. When the thread finishes, the loop
 * quits, the window closes, and any exception the work raised is raised again on the calling
 * thread.
 */
#include "background_task.h"

#include "diag_log.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <exception>
#include <memory>

namespace {

// Short work ends before its progress window would only flash on the screen.
constexpr int kShowAfterMs = 400;
constexpr int kRefreshMs = 100;

} // namespace

namespace BackgroundTask {

Outcome run(QWidget* parent, const QString& title, const QString& label,
            const std::function<void(TaskProgress&)>& work)
{
    TaskProgress progress;
    std::exception_ptr failure;
    // The lambda captures progress and failure by reference; both outlive the thread because run
    // waits for it. An exception cannot leave the thread, so it is kept as an exception_ptr.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            work(progress);
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    worker->setObjectName(QStringLiteral("BackgroundTask"));

    // A range of 0 to 0 gives a moving bar until the work sets a maximum. With autoClose and
    // autoReset off, the window neither closes nor resets when value reaches maximum.
    QProgressDialog dialog(label, QStringLiteral("中止(&C)"), 0, 0, parent);
    dialog.setObjectName(QStringLiteral("dlgTaskProgress"));
    dialog.setWindowTitle(title);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(kShowAfterMs);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setValue(0);
    QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, [&] {
        LogDetail("BackgroundTask cancel " + title);
        progress.cancel.store(true);
        dialog.setLabelText(QStringLiteral("中止しています..."));
        // The button is removed so that cancel cannot be pressed twice, and show brings the window
        // up at once, even before the show delay.
        dialog.setCancelButton(nullptr);
        dialog.show();
    });
    QTimer refresh;
    refresh.setInterval(kRefreshMs);
    QObject::connect(&refresh, &QTimer::timeout, &dialog, [&] {
        // After a cancel the refresh leaves the window alone, so the stopping text stays.
        if (progress.cancel.load())
            return;
        const int maximum = progress.maximum.load();
        if (dialog.maximum() != maximum)
            dialog.setMaximum(maximum);
        // The value is clamped to the maximum: maximum 50 and value 60 shows 50, and maximum 0
        // keeps the moving bar at 0.
        dialog.setValue(maximum > 0 ? std::min(progress.value.load(), maximum) : 0);
    });

    QEventLoop loop;
    // Connected before start, so even a thread that ends at once quits the loop; the queued signal
    // waits until exec runs.
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    refresh.start();
    worker->start();
    loop.exec();
    // The thread has fully stopped before worker is destroyed.
    worker->wait();
    refresh.stop();
    // Closing the progress window reports a cancel of its own; the work has ended already.
    QObject::disconnect(&dialog, &QProgressDialog::canceled, nullptr, nullptr);
    dialog.close();
    if (failure)
        std::rethrow_exception(failure);
    return progress.cancel.load() ? Outcome::Cancelled : Outcome::Done;
}

} // namespace BackgroundTask
