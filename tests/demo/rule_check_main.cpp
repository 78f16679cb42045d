// Checks a run of the pubs demonstration against the model's rules:
//   pubs_rule_check <output file>
// Exit status 0 when the run keeps every rule, 1 when it breaks one (the
// violations go to stderr), 2 when the file cannot be read.

#include "trace_checker.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: pubs_rule_check <output file>\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "pubs_rule_check: cannot read %s\n", argv[1]);
        return 2;
    }
    std::ostringstream text;
    text << file.rdbuf();

    auto violations = pubs_check::checkTrace(text.str());
    constexpr std::size_t shown = 40;
    for (std::size_t k = 0; k < violations.size() && k < shown; ++k)
        std::fprintf(stderr, "%s: %s\n", argv[1], pubs_check::describe(violations[k]).c_str());
    if (violations.size() > shown)
        std::fprintf(stderr, "%s: ... %s violations in all\n", argv[1], std::to_string(violations.size()).c_str());
    if (!violations.empty())
        return 1;
    std::printf("%s: every rule holds\n", argv[1]);
    return 0;
}
