// libFuzzer target for the plan of a save that writes the settings file over in place: for any
// old text, the plan's steps are applied to a copy of it in memory, each write one page at a
// time as a kill could cut it, and after every page and every step the text must read as the
// old setting or the new one, as a start reads it; at the end it must be the new text. Where
// the file may not grow, it never gets longer than the old text or the new. Small pages stand in for the real one, so that short
// inputs span several.
//
// The first byte chooses: bit 0 the new setting, bits 1 and 2 the page (32, 64, 256 or 4,096
// bytes), bit 3 whether the file may grow. The rest is the old text.

#include "settings/config_text.h"
#include "settings/overwrite_plan.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "write-over plan fuzz: %s\n", what);
        std::abort();
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    constexpr std::size_t PAGES[] = { 32, 64, 256, 4096 };
    const std::uint8_t choice = data[0];
    const std::string text = kolvex::config_text(kolvex::Config { .muted = (choice & 1) != 0 });
    const std::size_t page = PAGES[(choice >> 1) & 3];
    const bool may_grow = (choice & 8) != 0;
    const std::string old(reinterpret_cast<const char*>(data + 1), size - 1);

    const std::optional<bool> before = kolvex::reads_as(old);
    const std::optional<bool> after = kolvex::reads_as(text);
    require(after.has_value(), "the new text does not read");
    const auto plan = kolvex::plan_overwrite(old, text, page, may_grow);
    if (!plan)
        return 0;

    std::string file = old;
    const auto check = [&](const char* what) {
        const std::optional<bool> read = kolvex::reads_as(file);
        require(read && (read == before || read == after), what);
        require(may_grow || file.size() <= std::max(old.size(), text.size()), "the file grew where it may not");
    };
    for (const kolvex::OverwritePlanStep& step : *plan) {
        const auto offset = static_cast<std::size_t>(step.offset);
        require(step.offset >= 0 && offset <= file.size(), "a step beyond the end of the file");
        if (step.bytes.empty()) {
            file.resize(offset);
            check("a cut leaves a text that reads as neither setting");
            continue;
        }
        std::size_t done = 0;
        while (done < step.bytes.size()) {
            const std::size_t at = offset + done;
            const std::size_t length = std::min(step.bytes.size() - done, page - at % page);
            if (file.size() < at + length)
                file.resize(at + length);
            file.replace(at, length, step.bytes, done, length);
            done += length;
            check("a write cut at a page leaves a text that reads as neither setting");
        }
    }
    require(file == text, "the plan does not end in the new text");
    return 0;
}
