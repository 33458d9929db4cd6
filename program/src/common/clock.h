#pragma once

#include <QDateTime>

// The system's wall clock. Everything that compares times (duplicate suppression, daily
// file names, validity dates) asks this clock, so tests can set the time instead of sleeping.
namespace Clock {

QDateTime now();

// Tests only: fix the clock at `at`; advance it; return to the real clock.
void setFixed(const QDateTime& at);
void advanceMs(qint64 ms);
void reset();

} // namespace Clock
