// Paints one-pixel lines and strokes of every length from 1 to past the window's side, in
// opaque and translucent colours, over and under each other and under and over text, and
// writes the frame's raw 8-bit RGBA, row by row from the top, to the file named on the command
// line. The renderer comparison paints it on the software renderer and on OpenGL: whatever
// path a renderer takes for a thin rectangle, each must cover the same pixels.
//
// The video driver is the headless one unless SDL_VIDEODRIVER says otherwise.

#include "app/startup.h"
#include "framework/graphics.h"
#include "framework/text.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

void fill(fw::Context& ctx, fw::Rect r, fw::Color c) { fw::draw(ctx, fw::Shape::rectangle(ctx, fw::DrawMode::Fill, r, c)); }

void paint(fw::Context& ctx)
{
    const fw::Color red = fw::Color::from_rgb(220, 40, 40);
    const fw::Color grey = fw::Color::from_rgb(100, 100, 100);
    const fw::Color see_through_green { 0.1f, 0.9f, 0.2f, 0.5f };
    const fw::Color see_through_blue { 0.2f, 0.3f, 1.0f, 0.3f };
    fw::clear(ctx, fw::BLACK);

    // Columns of every height from 1 to 120 side by side, and rows of every width below them.
    for (int i = 0; i < 120; ++i) {
        const float n = static_cast<float>(i + 1);
        fill(ctx, { static_cast<float>(2 * i), 0.0f, 1.0f, n }, i % 3 == 0 ? grey : fw::WHITE);
        fill(ctx, { 250.0f, static_cast<float>(2 * i), n, 1.0f }, i % 3 == 0 ? grey : fw::WHITE);
    }
    // The longest: the whole window and past both its ends, at its edges and inside.
    fill(ctx, { 0.0f, 130.0f, 480.0f, 1.0f }, red);
    fill(ctx, { -40.0f, 133.0f, 560.0f, 1.0f }, red);
    fill(ctx, { 479.0f, 0.0f, 1.0f, 480.0f }, red);
    fill(ctx, { 470.0f, -40.0f, 1.0f, 560.0f }, red);
    fill(ctx, { 0.0f, 479.0f, 480.0f, 1.0f }, red);
    // Lines of the shapes: a grid like the well's, strokes of a few sizes, one pixel.
    for (int j = 0; j < 10; ++j) {
        const float x = 20.0f + 20.0f * static_cast<float>(j);
        fw::draw(ctx, fw::Shape::line(ctx, { { x, 250.0f }, { x, 470.0f } }, 1.0f, grey));
    }
    for (int k = 0; k < 6; ++k) {
        const float s = static_cast<float>(k);
        fw::draw(ctx, fw::Shape::rectangle(ctx, fw::DrawMode::Stroke, { 240.0f + 30.0f * s, 300.0f, s, 2.0f * s + 1.0f }, fw::WHITE));
    }
    fill(ctx, { 300.0f, 200.0f, 1.0f, 1.0f }, fw::WHITE);

    // Translucent over opaque and over each other, thin and wide, so that a pixel covered twice
    // or missed shows.
    for (int k = 0; k < 8; ++k) {
        const float x = 300.0f + 10.0f * static_cast<float>(k);
        fill(ctx, { x, 150.0f, 1.0f, 100.0f }, see_through_green);
        fill(ctx, { 300.0f, 150.0f + 10.0f * static_cast<float>(k), 100.0f, 1.0f }, see_through_blue);
    }
    fill(ctx, { 410.0f, 150.0f, 40.0f, 40.0f }, see_through_green);
    fw::draw(ctx, fw::Shape::rectangle(ctx, fw::DrawMode::Stroke, { 405.0f, 145.0f, 50.0f, 50.0f }, see_through_blue));

    // Text between shapes: over an opaque block and a thin line, under a translucent line.
    fill(ctx, { 250.0f, 400.0f, 200.0f, 40.0f }, red);
    fill(ctx, { 250.0f, 420.0f, 200.0f, 1.0f }, fw::WHITE);
    fw::queue_text(ctx, fw::Text("Thin 1"), { 255.0f, 405.0f }, fw::WHITE);
    fw::flush_text(ctx);
    fill(ctx, { 260.0f, 400.0f, 1.0f, 40.0f }, see_through_green);
    fill(ctx, { 250.0f, 430.0f, 200.0f, 1.0f }, grey);
}

}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.rgba>\n", argv[0]);
        return EXIT_FAILURE;
    }
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    try {
        fw::BuiltContext built = kolvex::game_context_builder().build();
        paint(built.ctx);
        const fw::Pixels pixels = fw::read_pixels(built.ctx);
        std::ofstream out(argv[1], std::ios::binary);
        out.write(reinterpret_cast<const char*>(pixels.rgba.data()), static_cast<std::streamsize>(pixels.rgba.size()));
        if (!out)
            throw std::runtime_error(std::string("could not write ") + argv[1]);
        std::printf("%s\n", fw::renderer_name(built.ctx));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Error: %s\n", error.what());
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
