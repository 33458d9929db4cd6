// Timing for the benchmarks: the median of several runs of one step, so a single slow run
// (the machine busy with something else) does not decide the figure.
#pragma once

#include <QElapsedTimer>
#include <QList>

#include <algorithm>
#include <functional>

inline double medianMs(int runs, const std::function<void()>& step)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        step();
        times << double(timer.nsecsElapsed()) / 1e6;
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}
