/* A plain Xlib player: the viewer fills an X window of ours; space plays and pauses, the arrow
 * keys seek, closing the window ends the program.
 *   cc viewer-xlib.c -o viewer-xlib $(pkg-config --cflags --libs x11 zorbelviewer)
 *   ./viewer-xlib FILE
 * The loop waits on the X connection and on a pipe that the viewer's wake-up callback writes to. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <stdio.h>
#include <unistd.h>

#include <zorbel_viewer.h>

static int g_wake[2];

/* On the viewer's thread: one byte tells the loop that events wait. */
static void wake_up(void* data) {
    (void)data;
    char c = 1;
    if (write(g_wake[1], &c, 1) < 0) { /* the loop is busy reading already */ }
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    Display* dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "no X display\n");
        return 1;
    }
    Window win = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 480, 360, 0, 0, 0);
    XStoreName(dpy, win, "Zorbel Xlib example");
    Atom wmDelete = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(dpy, win, &wmDelete, 1);
    XSelectInput(dpy, win, StructureNotifyMask);
    XMapWindow(dpy, win);
    XSync(dpy, False); /* the X server has the window before the viewer looks */

    zorbel_viewer* viewer = NULL;
    int rc = zorbel_viewer_create(win, &viewer);
    if (rc != ZORBEL_OK) {
        fprintf(stderr, "no viewer: %s\n", zorbel_error_string(rc));
        return 1;
    }
    if (pipe(g_wake) != 0) return 1;
    zorbel_viewer_set_wakeup_callback(viewer, wake_up, NULL);
    unsigned long own = 0;
    zorbel_viewer_get_native_window(viewer, &own);
    printf("host-window 0x%lx\nviewer-window 0x%lx\n", (unsigned long)win, own);
    fflush(stdout);
    if ((rc = zorbel_viewer_open(viewer, argv[1], ZORBEL_TYPE_FROM_FILE)) != ZORBEL_OK)
        fprintf(stderr, "cannot open %s: %s\n", argv[1], zorbel_error_string(rc));
    else
        zorbel_viewer_play(viewer);

    int running = 1;
    while (running) {
        struct pollfd fds[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {g_wake[0], POLLIN, 0}};
        if (!XPending(dpy)) poll(fds, 2, -1);
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == ClientMessage && (Atom)ev.xclient.data.l[0] == wmDelete) running = 0;
        }
        if (fds[1].revents & POLLIN) {
            char buf[64];
            if (read(g_wake[0], buf, sizeof(buf)) < 0) break;
        }
        zorbel_event e;
        while (zorbel_viewer_wait_event(viewer, 0, &e) == ZORBEL_OK && e.id != ZORBEL_EVENT_NONE) {
            int64_t pos = 0;
            if (e.id == ZORBEL_EVENT_MOUSE && e.action != ZORBEL_MOUSE_MOVE)
                printf("event mouse %s %d %d %d\n", e.action == ZORBEL_MOUSE_DOWN ? "down" : "up", e.button, e.x, e.y);
            if (e.id == ZORBEL_EVENT_KEY && e.key_down && e.key == ' ') {
                int playing = 0;
                zorbel_viewer_is_playing(viewer, &playing);
                playing ? zorbel_viewer_pause(viewer) : zorbel_viewer_play(viewer);
            }
            if (e.id == ZORBEL_EVENT_KEY && e.key_down && (e.key == 37 || e.key == 39)) {
                zorbel_viewer_get_position(viewer, &pos);
                pos += e.key == 39 ? 50000000 : -50000000;
                zorbel_viewer_seek(viewer, pos < 0 ? 0 : pos);
            }
            if (e.id == ZORBEL_EVENT_END) printf("event end\n");
        }
        fflush(stdout);
    }
    zorbel_viewer_destroy(viewer); /* before our window goes */
    XDestroyWindow(dpy, win);
    XCloseDisplay(dpy);
    return 0;
}
