#pragma once

#include <simulation/config.h>

#include <span>

namespace sim {

// The drawing procedures: free functions that turn the generator's raw values
// (rawRandom(), <simulation/random_generator.h>) into the draws a model needs.
// They keep no state of their own. How many raw values a call takes, and in
// which order, is part of each procedure's contract: a model's whole run
// follows from the sequence, so changing either changes every later draw.
//
// The procedures test no arguments and report nothing. Where an argument is
// outside what a draw means (a bound of 0, a table that never reaches 1, ...)
// each declaration says what the call answers instead; the number of raw values
// taken stays the one given for the procedure.

// rawRandom() modulo n: from 0 to n - 1. One raw value.
// n of 0 or less has no such range: the call answers 0, after its raw value.
int randomBelow(int n);

// r / 32767 with r = randomBelow(32767): from 0 to 32766/32767, never 1. A raw
// value of 32767 becomes r = 0, so 0 is twice as likely as any other value.
double unitBelowOne();
// r / 32766 with r = randomBelow(32767): from 0 to 1, both ends included.
double unitUpToOne();

// x * x. No raw value.
double square(double x);

// 1 when 100 * p is greater than randomBelow(100), else 0: p rounded up to whole
// hundredths is the chance of 1. p of 0 or less (or not a number) never gives 1.
int bernoulli(double p);

// a + randomBelow(b - a + 1): from a to b, both included. One raw value; the
// width is formed without overflow, so any two ints are valid bounds (a range
// wider than randomMax + 1 is reached only in its lowest randomMax + 1 values).
// With b below a the bounds are taken the other way round: randint(5, 1) answers
// what randint(1, 5) would for the same raw value.
int randint(int a, int b);

// a + u * (b - a) with u = unitUpToOne(): from a to b, both ends included; with
// b below a, from b to a. One raw value. Finite bounds always give a value
// between them: when b - a overflows (uniform(-DBL_MAX, DBL_MAX)) the value is
// a * (1 - u) + b * u instead, and a result rounded a hair beyond an end is
// that end.
double uniform(double a, double b);

// -ln(u) / rate, with u = unitUpToOne() drawn again while it is 0: 0 or more,
// mean 1 / rate. One raw value plus one for each 0 drawn.
// A rate that is not above 0 (0, negative, not a number) stands for an event
// that never comes: the call answers +infinity, after the same draws.
double exponential(double rate);

// A Poisson count of the given mean: multiplies values of unitBelowOne() until
// the product falls below exp(-mean) and answers the number of multiplications
// after the first value. It takes result + 1 raw values. A mean of 0 or less, or
// not a number, answers 0 after one raw value.
// For a mean so large that exp(-mean) is 0 as a double (above about 745) the
// product would never fall below it. Such a mean uses the normal approximation,
// which is very close there: the nearest integer to normal(mean, sqrt(mean)),
// twelve raw values, capped at the largest int (+infinity answers that cap).
int poisson(double mean);

// Table draws. A table is cumulative: entry i is the probability that the
// result is at most i, so the entries do not decrease and one of them is at
// least 1. Each draws u = unitUpToOne() once and stops at the first entry that
// is at least u (equality stops).
//
// The pointer forms know no length: the table must hold an entry of at least u,
// which means one of at least 1, since u can be exactly 1. The span forms stop
// at the last entry instead, so a table whose sum rounds to just below 1 still
// gives a result.

// The index of the first entry that is at least u.
int cumulativeIndex(const double* table);
// The same; when u exceeds every entry, the last index. An empty table answers 0.
int cumulativeIndex(std::span<const double> table);

// A value distributed linearly between neighbouring points of the table:
// cumulative[k] is the probability that the result is at most values[k], values
// ascend. Stopping at index i >= 1 answers
// q * (values[i] - values[i - 1]) + values[i - 1], with
// q = (u - cumulative[i - 1]) / (cumulative[i] - cumulative[i - 1]).
// Stopping at index 0 (u at most cumulative[0], e.g. u = 0 against a table that
// starts at 0) has no entry before it: the call answers values[0], the lower end.
double piecewiseLinear(const double* cumulative, const double* values);
// The same over the shorter of the two tables; when u exceeds every entry, the
// last value. Empty tables give no value: the call answers not-a-number.
double piecewiseLinear(std::span<const double> cumulative, std::span<const double> values);

// An index from first to last, drawn with the probabilities
// probabilities[first] to probabilities[last], which need not be normalised:
// their running sum, added in that order, must reach u. Answers the first index
// whose running sum is at least u; when u exceeds the whole sum, last.
// Any number of entries is allowed. With last below first there is no entry:
// the call answers first and reads nothing (still taking its raw value).
int probabilityIndex(const double* probabilities, int first, int last);
// The same over a whole table, indices from 0. An empty table answers 0.
int probabilityIndex(std::span<const double> probabilities);

// Approximately normal: the sum of twelve values of unitUpToOne(), less 6,
// times deviation, plus mean. Always within mean +- 6 * deviation. Twelve raw
// values.
double normal(double mean, double deviation);

} // namespace sim
