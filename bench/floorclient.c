/* floorclient: the least a program must do to show a photo on an X screen,
 * the floor the saver's first pixel is measured against.
 *
 *   floorclient PIXELS WIDTH HEIGHT [--wake]
 *
 * PIXELS holds WIDTH x HEIGHT 32-bit pixels in the screen's own form
 * (0x00RRGGBB words in this machine's byte order; bench/photo.py pixels
 * makes them), row by row from the top. The client connects to $DISPLAY,
 * maps a black override-redirect window over the whole screen and puts the
 * pixels at its centre with core PutImage requests, as large as the server
 * takes without asking for more, then waits until it is ended. Plain XCB
 * and nothing else: no extension is asked about, no reply waited for.
 *
 * With --wake it is also the least a program must do to go away at a key:
 * it grabs the keyboard when its window is mapped (as anything that covers
 * the screen against keys must; the answer is not waited for) and at the
 * first key press destroys its window and ends.
 *
 * Exits 2 when it cannot read the pixels or connect, or the screen does not
 * keep 32-bit pixels. */
#include <xcb/xcb.h>

#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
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
    const int wake = argc == 5 && strcmp(argv[4], "--wake") == 0;
    if (argc != 4 && !wake)
        return fail("usage: floorclient PIXELS WIDTH HEIGHT [--wake]");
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
    if (wake)
        xcb_discard_reply(c, xcb_grab_keyboard(c, 0, window, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC,
                                               XCB_GRAB_MODE_ASYNC).sequence);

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

    /* Shown; it stays until it is ended or the server goes, or with --wake
     * until a key is pressed. */
    xcb_generic_event_t* event;
    while ((event = xcb_wait_for_event(c))) {
        int pressed = (event->response_type & 0x7F) == XCB_KEY_PRESS;
        free(event);
        if (wake && pressed) {
            xcb_destroy_window(c, window);
            xcb_flush(c);
            break;
        }
    }
    xcb_disconnect(c);
    return 0;
}
