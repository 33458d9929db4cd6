#pragma once

#include <QString>

// A large ringmate database for benchmarks: the base tables and the schema upgrade, 100,000
// customers, each with a phone-book entry, 50,000 phone-book entries of unknown callers, and
// 1,000,000 calls spread evenly over ten years (about 274 a day).
namespace BigDatabase {

constexpr int kCustomers = 100000;
constexpr int kUnknownNumbers = 50000;
constexpr int kCalls = 1000000;
constexpr int kYears = 10;

// The first day of the call history (the last call falls ten years later).
QString firstDay();

// The number of customer i (1-based) and of unknown caller j.
QString customerNumber(int i);
QString unknownNumber(int j);

// How the index statistics are left.
enum class Statistics
{
    // The schema upgrade after the rows: the indexes it makes are computed on the full
    // tables.
    Computed,
    // As a database grown through the program is: every index made on the empty tables, so
    // that no selectivity was ever computed (all 0) until the program recomputes them.
    AsGrown
};

// Creates the file `path` (which must not exist) and fills it; progress goes to stdout.
// Returns the seconds it took.
double create(const QString& path, Statistics statistics = Statistics::Computed);

} // namespace BigDatabase
