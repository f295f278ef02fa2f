#pragma once

// Keeps the calling thread, and every thread it starts while the guard lives (SDL's audio
// thread among them), on one processor. The two threads then take turns: the audio thread
// runs as soon as the main thread lets go of the mixer, so a gap between two calls in which
// the mixer could run is found at once instead of once in a thousand runs.

#include <sched.h>

namespace kolvex::test {

class OneProcessor {
public:
    OneProcessor()
    {
        m_saved_ok = sched_getaffinity(0, sizeof m_saved, &m_saved) == 0;
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (m_saved_ok && CPU_ISSET(cpu, &m_saved)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        m_pinned = m_saved_ok && sched_setaffinity(0, sizeof one, &one) == 0;
    }
    OneProcessor(const OneProcessor&) = delete;
    OneProcessor& operator=(const OneProcessor&) = delete;
    ~OneProcessor()
    {
        if (m_pinned)
            sched_setaffinity(0, sizeof m_saved, &m_saved);
    }
    // Whether the pinning took; a test whose point it is should check.
    bool pinned() const { return m_pinned; }

private:
    cpu_set_t m_saved {};
    bool m_saved_ok = false;
    bool m_pinned = false;
};

}
