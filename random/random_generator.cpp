#include <simulation/random_generator.h>

#include <utility>

namespace sim {

namespace {

// Plain, not atomic: the kernel's hand-over between process threads already
// orders every draw (see the header).
std::uint32_t state = 1;
// The innermost live script, or none.
RawRandomScript* activeScript = nullptr;

int generatorStep()
{
    // Unsigned 32-bit arithmetic wraps, which is the mod 2^32 of the formula.
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7fffu);
}

} // namespace

void seedRandom(unsigned seed)
{
    state = seed;
}

int rawRandom()
{
    if (activeScript != nullptr)
        return activeScript->answer();
    return generatorStep();
}

RawRandomScript::RawRandomScript(std::initializer_list<int> values)
    : RawRandomScript(std::vector<int>(values))
{
}

RawRandomScript::RawRandomScript(std::vector<int> values)
    : values_(std::move(values))
    , savedState_(state)
    , outer_(activeScript)
{
    activeScript = this;
}

RawRandomScript::~RawRandomScript()
{
    state = savedState_;
    activeScript = outer_;
}

int RawRandomScript::answer()
{
    ++drawsTaken_;
    if (next_ < values_.size())
        return values_[next_++] & randomMax;
    return generatorStep();
}

} // namespace sim
