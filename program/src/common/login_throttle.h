#pragma once

// Wrong logins in a row slow the next try down instead of locking anyone out: the first
// kFreeTries failures cost nothing; from then on each try must wait, 5 s after the fifth
// failure, doubling with every further one up to a minute. A successful login clears the
// count. The count lives in a file of the data folder (readable by its owner only), so ending
// and restarting the program does not reset it; the administrator, like everyone else, only
// has to wait.
#include <QString>

namespace LoginThrottle {

constexpr int kFreeTries = 5;
constexpr int kFirstWaitSeconds = 5;
constexpr int kLongestWaitSeconds = 60;

// Seconds the next try must still wait (0: it may be made now).
int secondsToWait();
void recordFailure();
void recordSuccess();

// What a refused login is told, and what a try that must still wait is told.
QString refusedMessage();
QString waitMessage(int seconds);

} // namespace LoginThrottle
