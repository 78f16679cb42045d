#pragma once

#include <simulation/config.h>

#include <cstdint>
#include <limits>
#include <random>

namespace sim {

// SplitMix64's output function: mixes a 64-bit word so that words differing
// in one bit give unrelated results. Used to derive seeds: consecutive raw
// seeds of a generator give nearly the same first draws, mixed ones do not.
std::uint64_t mixSeed(std::uint64_t x);

// The seed of stream `stream` derived from a base seed: the stream-th output of
// a SplitMix64 sequence started at base. Distinct streams of one base seed, and
// the same stream of distinct base seeds, get unrelated seeds.
std::uint64_t derivedSeed(std::uint64_t base, std::uint64_t stream);

// An independent random stream: a generator of its own (the 64-bit Mersenne
// Twister, std::mt19937_64) with the library's drawing procedures at full
// resolution. Unlike the program-wide procedures of <simulation/drawing.h>,
// which share one 15-bit generator, each stream belongs to its owner, so a
// model can give arrivals and services streams of their own and change one
// without shifting the other's draws.
//
// It satisfies UniformRandomBitGenerator, so the `<random>` distributions take
// it too. The same seed gives the same draws on every platform: every draw
// below is computed here from the generator's words, never by a distribution
// whose algorithm the standard library may choose.
class RandomStream {
public:
    // The generator's words: 64 bits.
    using result_type = std::uint64_t;

    // A stream seeded with seed (by default std::mt19937_64's default seed).
    explicit RandomStream(std::uint64_t seed = std::mt19937_64::default_seed);
    // Stream `stream` of the base seed: seeded with derivedSeed(base, stream).
    RandomStream(std::uint64_t base, std::uint64_t stream);

    // The smallest word, 0.
    static constexpr result_type min() { return 0; }
    // The largest word, 2^64 - 1.
    static constexpr result_type max() { return std::numeric_limits<result_type>::max(); }
    // The generator's next 64-bit word.
    result_type operator()() { return engine_(); }

    // k / 2^53 with k from the top 53 bits of one word: from 0 to 1 - 2^-53,
    // every double of that grid equally likely.
    double unitBelowOne();
    // From a to b: a + u * (b - a), u = unitBelowOne(); within the bounds
    // (either order) for any finite bounds, as sim::uniform.
    double uniform(double a, double b);
    // An integer from a to b, both included (either order), every value
    // equally likely, over any range up to the whole of int64 (rejection of
    // the words beyond the last whole multiple of the width: no bias).
    std::int64_t randint(std::int64_t a, std::int64_t b);
    // 1 with probability p (p at or above 1 always, at or below 0 or not a
    // number never), else 0. One word.
    int bernoulli(double p);
    // -ln(1 - u) / rate, u = unitBelowOne(): the tail reaches about 36.7
    // means. A rate not above 0 answers +infinity (after its word).
    double exponential(double rate);
    // A normal value by the polar method (two words per attempt; an attempt is
    // taken again with probability 1 - pi/4). The second value of a pair is
    // not kept, so each call starts from fresh words.
    double normal(double mean, double deviation);
    // A Poisson count, drawn exactly: the product method below a mean of 30
    // (mean + 1 words on average), Hoermann's transformed rejection (PTRS)
    // from 30 on (about 2.2 words a draw). A mean of 0 or less, or not a
    // number, answers 0; a mean of 2^63 or more, or +infinity, answers
    // LLONG_MAX without a draw, as does a count that would pass it.
    long long poisson(double mean);

private:
    std::mt19937_64 engine_;
};

} // namespace sim
