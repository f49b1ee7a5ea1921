// zp-embed-play: a host of the C interface as a toolkit program is one, for the CPU comparison
// with zorbel-play's own window: an X window of WxH, the viewer inside it, the file fitted and
// played for SECONDS, then the viewer destroyed.
//   zp-embed-play WIDTHxHEIGHT SECONDS FILE
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "zorbel_viewer.h"

int main(int argc, char** argv) {
    int width = 0, height = 0;
    if (argc != 4 || std::sscanf(argv[1], "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0) {
        std::fprintf(stderr, "usage: zp-embed-play WIDTHxHEIGHT SECONDS FILE\n");
        return 2;
    }
    const double seconds = std::atof(argv[2]);
    xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(conn)) {
        std::fprintf(stderr, "zp-embed-play: no X display\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    const xcb_window_t host = xcb_generate_id(conn);
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, host, screen->root, 0, 0, static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0,
                      nullptr);
    xcb_map_window(conn, host);
    std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));  // the window exists on the server
    zorbel_viewer* viewer = nullptr;
    int rc = zorbel_viewer_create(host, &viewer);
    if (rc == ZORBEL_OK) rc = zorbel_viewer_open(viewer, argv[3], ZORBEL_TYPE_FROM_FILE);
    if (rc == ZORBEL_OK) rc = zorbel_viewer_fit(viewer);
    if (rc == ZORBEL_OK) rc = zorbel_viewer_play(viewer);
    if (rc != ZORBEL_OK) {
        std::fprintf(stderr, "zp-embed-play: %s\n", zorbel_error_string(rc));
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    zorbel_viewer_destroy(viewer);
    xcb_disconnect(conn);
    return 0;
}
