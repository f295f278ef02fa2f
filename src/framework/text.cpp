/*
 * Holds a text's contents and scale, and passes measuring, queueing, flushing and cache statistics
 * on to the text system that the context owns.
 */
#include "framework/text.h"

#include "framework/context.h"
#include "framework/context_impl.h"
#include "framework/graphics_canvas.h"
#include "framework/text_system.h"

namespace fw {

Text::Text(std::string contents)
    : m_contents(std::move(contents))
{
}

Text& Text::set_scale(float scale)
{
    // Stored as given, with no range check; measuring and queueing receive the whole Text object.
    m_scale = scale;
    return *this;
}

Text::Size Text::measure(Context& ctx) const { return ctx.impl().text->measure(*this); }

void queue_text(Context& ctx, const Text& text, Point anchor, Color color) { ctx.impl().text->queue(text, anchor, color); }

void draw_text(Context& ctx, const Text& text, const DrawParams& params)
{
    TextSystem& system = *ctx.impl().text;
    // The text itself sits at the batch origin and takes its colour from the tint alone.
    system.queue(text, Point { 0.0f, 0.0f }, WHITE);
    // Flush is not told which text to draw, so the queue call has to come first.
    system.flush(params, *ctx.impl().canvas);
}

void flush_text(Context& ctx, const DrawParams& params) { ctx.impl().text->flush(params, *ctx.impl().canvas); }

TextCacheStats text_cache_stats(const Context& ctx) { return ctx.impl().text->stats(); }

}
