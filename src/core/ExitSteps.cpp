/*
 * Queues callbacks in one shared list, which a run takes over whole before calling them.
 */
#include "core/ExitSteps.h"

#include <vector>

namespace {

std::vector<std::function<void()>> &steps()
{
    // Built on first use, so add() works even during static initialisation.
    static std::vector<std::function<void()>> registered;
    return registered;
}

} // namespace

namespace ExitSteps {

void add(std::function<void()> step)
{
    steps().push_back(std::move(step));
}

void run()
{
    std::vector<std::function<void()>> due;
    // Emptied first, so a step calling add() cannot invalidate this loop; its addition waits for
    // another run().
    due.swap(steps());
    for (const auto &step : due) {
        try {
            step();
        } catch (...) {
        }
    }
}

} // namespace ExitSteps
