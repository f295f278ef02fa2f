// Writes what a window shows to a binary PPM file, like ImageMagick's `import -window`, but as
// one quick X request: the real-window tests take many screenshots while the game runs in
// real time, and a slow screenshot lets gravity get in between.
//
// Usage: grab_window <window id, decimal or 0x hex> <output.ppm>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// An X error (the window is gone, or not mapped) makes this screenshot fail instead of ending
// the program with Xlib's own message.
bool g_failed = false;
int note_error(Display*, XErrorEvent*)
{
    g_failed = true;
    return 0;
}

// The channel that the mask selects from the pixel, scaled to 0 ... 255.
unsigned channel(unsigned long pixel, unsigned long mask)
{
    if (mask == 0)
        return 0;
    int shift = 0;
    while (((mask >> shift) & 1UL) == 0)
        ++shift;
    const unsigned long value = (pixel & mask) >> shift;
    const unsigned long max = mask >> shift;
    return static_cast<unsigned>(value * 255 / max);
}

}

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: grab_window <window id> <output.ppm>\n");
        return 2;
    }
    const Window window = std::strtoul(argv[1], nullptr, 0);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "grab_window: cannot open the display\n");
        return 1;
    }
    XSetErrorHandler(note_error);
    XWindowAttributes attributes {};
    if (!XGetWindowAttributes(display, window, &attributes) || g_failed || attributes.map_state != IsViewable) {
        std::fprintf(stderr, "grab_window: window %s is not on the screen\n", argv[1]);
        XCloseDisplay(display);
        return 1;
    }
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
        static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    XSync(display, False);
    if (!image || g_failed) {
        std::fprintf(stderr, "grab_window: could not read window %s\n", argv[1]);
        XCloseDisplay(display);
        return 1;
    }
    std::vector<unsigned char> rgb;
    rgb.reserve(static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height) * 3);
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            rgb.push_back(static_cast<unsigned char>(channel(pixel, image->red_mask)));
            rgb.push_back(static_cast<unsigned char>(channel(pixel, image->green_mask)));
            rgb.push_back(static_cast<unsigned char>(channel(pixel, image->blue_mask)));
        }
    }
    const int width = image->width;
    const int height = image->height;
    XDestroyImage(image);
    XCloseDisplay(display);

    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out) {
        std::perror("grab_window");
        return 1;
    }
    std::fprintf(out, "P6\n%d %d\n255\n", width, height);
    const bool written = std::fwrite(rgb.data(), 1, rgb.size(), out) == rgb.size();
    if (std::fclose(out) != 0 || !written) {
        std::perror("grab_window");
        return 1;
    }
    return 0;
}
