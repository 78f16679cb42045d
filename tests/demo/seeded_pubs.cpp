// The pubs demonstration with a seed of the caller's choice instead of the
// calendar time, so that tests can run a chosen course of the week:
//   pubs_seeded <seed>
// Prints the same banner, trace and report as `pubs` and ends with status 0;
// a missing or malformed seed ends with status 2 and a message on stderr.

#include <pubs/week.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace {

unsigned chosenSeed = 0;

unsigned seedFromCommandLine()
{
    return chosenSeed;
}

bool parseSeed(const char* text, unsigned& seed)
{
    if (text == nullptr || *text < '0' || *text > '9')
        return false;
    errno = 0;
    char* end = nullptr;
    unsigned long value = std::strtoul(text, &end, 10);
    if (errno != 0 || *end != '\0' || value > UINT_MAX)
        return false;
    seed = static_cast<unsigned>(value);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || !parseSeed(argv[1], chosenSeed)) {
        std::fprintf(stderr, "usage: pubs_seeded <seed>, a whole number from 0 to %u\n", UINT_MAX);
        return 2;
    }
    return sim::runSimulation([](sim::Simulation& block) { demo::runWeek(block, seedFromCommandLine); });
}
