#pragma once

#include <QString>

#include <atomic>
#include <functional>

class QWidget;

// What long work on a worker thread shares with the window that waits for it.
struct TaskProgress
{
    std::atomic<int> maximum{0}; // 0 while the amount is not known (a moving bar)
    std::atomic<int> value{0};
    std::atomic<bool> cancel{false}; // set by "中止"; the work stops at its next check
};

// Long work (a report's query, its pages, a PDF) run off the window's thread, so that the
// windows keep painting and the program keeps serving its lines meanwhile.
namespace BackgroundTask {

enum class Outcome
{
    Done,
    Cancelled // "中止" was pressed; the work has stopped
};

// Runs `work` on a worker thread. Meanwhile a window-modal progress window titled `title`
// shows `label`, the progress, and "中止", which sets progress.cancel; the calling thread's
// event loop runs on. Returns once `work` has returned; an exception it raised is raised
// again here. `work` must touch no widget.
Outcome run(QWidget* parent, const QString& title, const QString& label,
            const std::function<void(TaskProgress&)>& work);

} // namespace BackgroundTask
