/* floorclient: the least a program must do to show a photo on an X screen,
 * the floor the saver's first pixel is measured against.
 *
 *   floorclient PIXELS WIDTH HEIGHT
 *
 * PIXELS holds WIDTH x HEIGHT 32-bit pixels in the screen's own form
 * (0x00RRGGBB words in this machine's byte order; bench/photo.py pixels
 * makes them), row by row from the top. The client connects to $DISPLAY,
 * maps a black override-redirect window over the whole screen and puts the
 * pixels at its centre with core PutImage requests, as large as the server
 * takes without asking for more, then waits until it is ended. Plain XCB
 * and nothing else: no extension is asked about, no reply waited for.
 *
 * Exits 2 when it cannot read the pixels or connect, or the screen does not
 * keep 32-bit pixels. */
#include <xcb/xcb.h>

#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

static int fail(const char* why)
{
    fprintf(stderr, "floorclient: %s\n", why);
    return 2;
}

int main(int argc, char** argv)
{
    if (argc != 4)
        return fail("usage: floorclient PIXELS WIDTH HEIGHT");
    const int width = atoi(argv[2]);
    const int height = atoi(argv[3]);
    const size_t stride = (size_t)width * 4;
    int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (width <= 0 || height <= 0 || fd < 0 || fstat(fd, &st) != 0 || (size_t)st.st_size != stride * (size_t)height)
        return fail("cannot read WIDTH x HEIGHT 32-bit pixels from PIXELS");
    const uint8_t* pixels = mmap(NULL, (size_t)st.st_size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    close(fd);
    if (pixels == MAP_FAILED)
        return fail("cannot map PIXELS");

    xcb_connection_t* c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c))
        return fail("cannot connect to the X display");
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    int thirtyTwo = 0;
    for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == screen->root_depth)
            thirtyTwo = f.data->bits_per_pixel == 32;
    if (!thirtyTwo)
        return fail("the screen does not keep 32-bit pixels");

    xcb_window_t window = xcb_generate_id(c);
    const uint32_t attributes[] = {screen->black_pixel, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, screen->width_in_pixels,
                      screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, attributes);
    xcb_gcontext_t gc = xcb_generate_id(c);
    const uint32_t noExposures = 0;
    xcb_create_gc(c, gc, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    xcb_map_window(c, window);

    /* Bands of whole rows, each in one request of the core protocol's size
     * (its 4-byte units, less PutImage's own 24 bytes). */
    const size_t requestBytes = (size_t)setup->maximum_request_length * 4 - 24;
    int rowsPerBand = (int)(requestBytes / stride);
    if (rowsPerBand < 1)
        return fail("a row of the photo does not fit in one request");
    const int left = (screen->width_in_pixels - width) / 2;
    const int top = (screen->height_in_pixels - height) / 2;
    for (int y = 0; y < height; y += rowsPerBand) {
        int rows = height - y < rowsPerBand ? height - y : rowsPerBand;
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, (uint16_t)width, (uint16_t)rows, (int16_t)left,
                      (int16_t)(top + y), 0, screen->root_depth, (uint32_t)(stride * (size_t)rows),
                      pixels + stride * (size_t)y);
    }
    xcb_flush(c);

    /* Shown; it stays until it is ended or the server goes. */
    xcb_generic_event_t* event;
    while ((event = xcb_wait_for_event(c)))
        free(event);
    xcb_disconnect(c);
    return 0;
}
