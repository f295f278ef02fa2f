/*
 * Works purely on strings: each candidate file state is built in memory, parsed as a start would
 * parse it, and accepted only if it gives the old or the new setting. Candidates run from least to
 * most destructive: overwrite the start, swallow the old tail in a string, drop last lines first,
 * keep just the part up to the setting's line. The first candidate whose checks pass is returned,
 * and the caller has to carry out its steps in order, since each was checked against the state the
 * previous one leaves.
 */
#include "settings/overwrite_plan.h"

#include "settings/config_text.h"

#include <algorithm>

namespace kolvex {

std::optional<bool> reads_as(std::string_view text)
{
    // A text of exactly 1,048,576 bytes still passes; one byte more reads as nothing, which is
    // also how plans that would outgrow the limit get rejected.
    if (text.size() > MAX_SETTINGS_BYTES || first_invalid_utf8(text))
        return std::nullopt;
    const std::optional<Config> config = parse_config_text(text, nullptr);
    return config ? std::optional(config->muted) : std::nullopt;
}

std::optional<std::vector<OverwritePlanStep>> plan_overwrite(std::string_view old, std::string_view text, std::size_t page, bool may_grow)
{
    const std::optional<bool> before = reads_as(old);
    const std::optional<bool> after = reads_as(text);
    // An unreadable state never holds, even when `before` is empty because the old text was
    // unreadable too.
    const auto holds = [&](std::string_view state) {
        const std::optional<bool> read = reads_as(state);
        return read && (read == before || read == after);
    };
    // `current` is the file as `steps` leave it, so a cut made earlier is passed in together with
    // the shortened text.
    const auto write_over_start = [&](std::string_view current, std::vector<OverwritePlanStep> steps) -> std::optional<std::vector<OverwritePlanStep>> {
        std::string padded(text);
        if (current.size() > padded.size())
            padded.append(current.size() - padded.size(), '\n');
        if (padded.size() > page || !holds(padded))
            return std::nullopt;
        steps.push_back(OverwritePlanStep { OverwriteStep::write_head, 0, padded });
        steps.push_back(OverwritePlanStep { OverwriteStep::cut_to_text, static_cast<off_t>(text.size()), {} });
        return steps;
    };
    if (auto steps = write_over_start(old, {}))
        return steps;

    std::string line(text);
    if (!line.ends_with('\n'))
        line += '\n';
    // Whether an old text cut to `kept` bytes leaves room for the comment, where the file may
    // not grow.
    const auto fits = [&](std::size_t kept) { return may_grow || kept + 5 <= old.size(); };
    const auto swallow = [&](std::string_view current, std::vector<OverwritePlanStep> steps) -> std::optional<std::vector<OverwritePlanStep>> {
        for (const std::string_view quotes : { "'''", "\"\"\"" }) {
            const std::string closer = "\n#" + std::string(quotes);
            std::string head = line + "_ = " + std::string(quotes) + "\n";
            // The string begins on a whole character of the old text.
            std::size_t end = page;
            // With a 4096-byte page and a two-byte character starting at 4095, `end` drops to
            // 4095, so the write replaces no half character.
            while (end > head.size() && end < current.size() && (static_cast<unsigned char>(current[end]) & 0xC0) == 0x80)
                --end;
            if (end < head.size() || end >= current.size())
                continue;
            head.append(end - head.size(), '\n');
            // A kill may cut the comment where a page ends; every prefix of it is a comment too.
            bool whole = true;
            // For 8190 old bytes and a 4096-byte page, length 2 reaches the boundary at 8192, so
            // the old text plus "\n#" is checked as well as the full five bytes.
            for (std::size_t length = 1; whole && length <= closer.size(); ++length) {
                if (length == closer.size() || (current.size() + length) % page == 0)
                    whole = holds(std::string(current).append(closer, 0, length));
            }
            // Quotes or backslashes in the old tail can end or spoil the string; the other quote
            // style is then tried.
            if (!whole || reads_as(head + std::string(current.substr(end)) + closer) != after)
                continue;
            steps.push_back(OverwritePlanStep { OverwriteStep::append_closer, static_cast<off_t>(current.size()), closer });
            steps.push_back(OverwritePlanStep { OverwriteStep::write_head, 0, head });
            // `head` starts with `text`, so this cut leaves exactly `text`, without a line feed
            // added for `line`.
            steps.push_back(OverwritePlanStep { OverwriteStep::cut_to_text, static_cast<off_t>(text.size()), {} });
            return steps;
        }
        return std::nullopt;
    };
    if (may_grow) {
        if (auto steps = swallow(old, {}))
            return steps;
    }
    // No room for the comment, at the size limit or on a full disk: the last lines go first,
    // where the setting is not among them.
    constexpr int LAST_LINES = 8;
    std::size_t kept = old.size();
    for (int lines = 0; before && (!may_grow || old.size() + 8 > MAX_SETTINGS_BYTES) && lines < LAST_LINES && kept >= 2; ++lines) {
        // Searching from `kept - 2` passes over the line feed that ends the last line: "a\nb\n"
        // goes from 4 bytes to 2. `kept >= 2` keeps the subtraction from wrapping.
        const std::size_t line_end = old.rfind('\n', kept - 2);
        if (line_end == std::string_view::npos)
            break;
        kept = line_end + 1;
        if (!fits(kept) || reads_as(old.substr(0, kept)) != before)
            continue;
        if (auto steps = swallow(old.substr(0, kept), { OverwritePlanStep { OverwriteStep::cut_old_text, static_cast<off_t>(kept), {} } }))
            return steps;
    }

    // The file cut just after the line that sets the old setting, which leaves nothing after
    // it to spoil a string.
    for (std::size_t start = 0; before && start < old.size();) {
        const std::size_t end = old.find('\n', start);
        if (end == std::string_view::npos)
            break;
        std::string_view key = old.substr(start, end - start);
        key.remove_prefix(std::min(key.find_first_not_of(" \t"), key.size()));
        for (const std::string_view name : { "muted", "\"muted\"", "'muted'" }) {
            if (!key.starts_with(name))
                continue;
            const std::string_view rest = key.substr(name.size());
            const std::size_t sign = rest.find_first_not_of(" \t");
            const std::string_view kept = old.substr(0, end + 1);
            // The `=` test turns away longer keys such as `muted_x`; the read turns away a
            // matching line inside a multi-line string, where the cut would leave the string open.
            if (sign == std::string_view::npos || rest[sign] != '=' || reads_as(kept) != before)
                continue;
            const OverwritePlanStep cut { OverwriteStep::cut_old_text, static_cast<off_t>(kept.size()), {} };
            if (auto steps = write_over_start(kept, { cut }))
                return steps;
            if (!fits(kept.size()))
                continue;
            if (auto steps = swallow(kept, { cut }))
                return steps;
        }
        start = end + 1;
    }
    return std::nullopt;
}

}
