// A program with one known fault, built like the sanitizer build's programs: scripts/sanitize.sh
// runs it before the tests to prove that each kind of finding reaches the reports folder.
//
//     canary leak        memory that is never freed
//     canary undefined   a signed overflow
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {
void *volatile kept;
}

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "leak") == 0) {
        kept = std::malloc(64);
        kept = nullptr;
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "undefined") == 0) {
        volatile int largest = INT_MAX;
        return largest + argc > 0 ? 0 : 1;
    }
    return 2;
}
