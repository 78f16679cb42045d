#include <simulation/random_generator.h>

#include "generator_state.h"

#include <utility>

namespace sim {

namespace {

// Plain, not atomic: each simulation has its own state, and the kernel's
// hand-over between its process threads orders every draw (see the header).
int generatorStep(detail::GeneratorState& generator)
{
    // Unsigned 32-bit arithmetic wraps, which is the mod 2^32 of the formula.
    generator.state = generator.state * 214013u + 2531011u;
    return static_cast<int>((generator.state >> 16) & 0x7fffu);
}

} // namespace

void seedRandom(unsigned seed)
{
    detail::activeGenerator().state = seed;
}

int rawRandom()
{
    detail::GeneratorState& generator = detail::activeGenerator();
    if (generator.script != nullptr)
        return generator.script->answer();
    return generatorStep(generator);
}

RawRandomScript::RawRandomScript(std::initializer_list<int> values)
    : RawRandomScript(std::vector<int>(values))
{
}

RawRandomScript::RawRandomScript(std::vector<int> values)
    : values_(std::move(values))
    , savedState_(detail::activeGenerator().state)
    , outer_(detail::activeGenerator().script)
{
    detail::activeGenerator().script = this;
}

RawRandomScript::~RawRandomScript()
{
    detail::GeneratorState& generator = detail::activeGenerator();
    generator.state = savedState_;
    generator.script = outer_;
}

int RawRandomScript::answer()
{
    ++drawsTaken_;
    if (next_ < values_.size())
        return values_[next_++] & randomMax;
    return generatorStep(detail::activeGenerator());
}

} // namespace sim
