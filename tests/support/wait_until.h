#pragma once

// Polls until the condition holds, for at most the deadline: the mixer and the output run on
// threads of their own, so a test waits for their progress instead of for a fixed time.

#include <chrono>
#include <thread>

namespace kolvex::test {

template <typename Condition>
bool wait_until(Condition condition, std::chrono::milliseconds deadline = std::chrono::seconds(30))
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

}
