#pragma once

// The installation the main program's benchmarks run on: the folders and settings under
// RINGMATE_APPDATA, and the default database filled up to a number of LOG rows (300 calls a
// day, going back about nine years from 2017). Kept between runs; only the missing rows are
// added.
#include <QString>

namespace BenchInstallation {

// Runs the benchmark on the installation in `folder`: data, runtime folder of its own, and
// Qt's offscreen platform for the program it starts.
void useFolder(const QString& folder);

// Prepares the installation and prints the database's size; COM1 is mapped to no device.
void prepare(int rows);

// Adds calls dated today (earlier than now) until today has at least `calls` of them.
void fillToday(int calls);

} // namespace BenchInstallation
