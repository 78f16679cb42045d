#pragma once

#include <simulation/config.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace sim {

// The library's pseudo-random generator: a linear congruential generator with
// 15-bit results. Every random integer of the library comes from it, on every
// platform the same sequence for the same seed.
//
// Each simulation has a state of its own, so that simulations running at the
// same time on different host threads draw independent sequences. A run starts
// from the state of the thread that creates its main block and hands its state
// back to that thread at its end; outside any run each thread draws from a
// state of its own. So a program that seeds before a run, or runs one
// simulation after another, sees one sequence throughout. Within a run the
// state needs no lock: only the current process runs model code, and the
// hand-over from one process thread to the next orders every access to it.

// The largest value rawRandom() answers.
inline constexpr int randomMax = 32767;

// Sets the state to seed. Before any seeding the generator behaves as if seeded
// with 1, so a model that never seeds draws the same sequence on every run.
void seedRandom(unsigned seed);

// Advances the state, state = state * 214013 + 2531011 (mod 2^32), and answers
// bits 16 to 30 of the new state: an int from 0 to randomMax.
int rawRandom();

// For tests: while a script lives, rawRandom() answers the script's values in
// order instead of drawing from the generator; once they are used up it draws
// from the generator again. Each value is reduced to 0..randomMax by keeping
// its low 15 bits, as the generator's own values are.
//
// Creating a script saves the generator's state and destroying it restores the
// state, so a script leaves the generator as it found it. Scripts nest: an inner
// script hides an outer one until it is destroyed. Create them as locals, so that
// they end in reverse order; a script is neither copied nor moved. A script
// with no values only counts: every draw comes from the generator.
class RawRandomScript {
public:
    // A script of the given values, in order:
    // `sim::RawRandomScript script{0, 16384, 32767};`
    RawRandomScript(std::initializer_list<int> values);
    // A script of the vector's values, in order.
    explicit RawRandomScript(std::vector<int> values);
    // Restores the generator's state as the script found it, and uncovers the
    // script it hid, if any.
    ~RawRandomScript();

    // Not copied (nor moved): the live scripts refer to one another by
    // address.
    RawRandomScript(const RawRandomScript&) = delete;
    // Not assigned, for the same reason as it is not copied.
    RawRandomScript& operator=(const RawRandomScript&) = delete;

    // How many values rawRandom() has answered while this script was the
    // innermost one, those drawn from the generator after the script ran out
    // included.
    std::size_t drawsTaken() const { return drawsTaken_; }
    // Whether every scripted value has been used.
    bool exhausted() const { return next_ == values_.size(); }

private:
    // The next scripted value, or one from the generator once they are used up.
    int answer();

    std::vector<int> values_;
    std::size_t next_ = 0;
    std::size_t drawsTaken_ = 0;
    std::uint32_t savedState_;
    RawRandomScript* outer_;

    friend int rawRandom();
};

} // namespace sim
