#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

// Drives a modal dialog that the code under test is about to open with exec(): `action` runs
// on the event loop of that exec() as soon as a visible modal dialog of type D is active. The
// watch gives up after `timeoutMs` (the test then fails on what the action should have done).
template<typename D>
void whenModal(std::function<void(D*)> action, int timeoutMs = 10000)
{
    auto* timer = new QTimer;
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, action, started, timeoutMs] {
        auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
        const bool ready = dialog && dialog->isVisible();
        if (!ready && started->elapsed() < timeoutMs)
            return;
        timer->stop();
        timer->deleteLater();
        if (ready)
            action(dialog);
    });
    timer->start();
}
