#include "support/headless.h"

#include "app/startup.h"
#include "framework/testing.h"

namespace kolvex::test {

namespace {

fw::BuiltContext build_with(fw::testing::ManualTime& time)
{
    fw::ContextBuilder builder = game_context_builder();
    builder.time_source(time.source());
    fw::BuiltContext built = builder.build();
    fw::testing::log_voices(built.ctx);
    return built;
}

}

Headless::Headless()
    : built(build_with(time))
{
}

void Headless::advance_one_tick()
{
    // A third of a nanosecond over 1/60 s, so that every call makes exactly one step due; what
    // is left over each time would add up to a step of its own only after fifty million ticks.
    time.advance(std::chrono::nanoseconds(16'666'667));
}

}
