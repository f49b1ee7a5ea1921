/* A GTK 3 player: the viewer inside a GtkDrawingArea, a play button and a seek scale.
 *   cc viewer-gtk.c -o viewer-gtk $(pkg-config --cflags --libs gtk+-3.0 zorbelviewer)
 *   ./viewer-gtk FILE
 * The viewer runs on a thread of its own; its wake-up callback schedules the reading of its
 * events in GTK's main loop (g_idle_add may be called from any thread). */
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <stdio.h>

#include <zorbel_viewer.h>

typedef struct {
    const char* path;
    zorbel_viewer* viewer;
    GtkWidget* play;
    GtkWidget* scale;
    gulong scale_handler;
} App;

/* Reads every waiting event in GTK's loop. */
static gboolean drain_events(gpointer data) {
    App* app = data;
    zorbel_event ev;
    while (app->viewer && zorbel_viewer_wait_event(app->viewer, 0, &ev) == ZORBEL_OK && ev.id != ZORBEL_EVENT_NONE) {
        switch (ev.id) {
        case ZORBEL_EVENT_OPENED:
        case ZORBEL_EVENT_LENGTH_CHANGED:
            if (ev.length > 0) gtk_range_set_range(GTK_RANGE(app->scale), 0, ev.length / 1e7);
            break;
        case ZORBEL_EVENT_POSITION:
            g_signal_handler_block(app->scale, app->scale_handler);
            gtk_range_set_value(GTK_RANGE(app->scale), ev.position / 1e7);
            g_signal_handler_unblock(app->scale, app->scale_handler);
            break;
        case ZORBEL_EVENT_PLAY: gtk_button_set_label(GTK_BUTTON(app->play), "Pause"); break;
        case ZORBEL_EVENT_PAUSE:
        case ZORBEL_EVENT_STOP:
        case ZORBEL_EVENT_END: gtk_button_set_label(GTK_BUTTON(app->play), "Play"); break;
        case ZORBEL_EVENT_MOUSE:
            if (ev.action != ZORBEL_MOUSE_MOVE) printf("event mouse %s %d %d %d\n", ev.action == ZORBEL_MOUSE_DOWN ? "down" : "up", ev.button, ev.x, ev.y);
            break;
        case ZORBEL_EVENT_ERROR: fprintf(stderr, "cannot open %s: %s\n", app->path, zorbel_error_string(ev.error)); break;
        default: break;
        }
    }
    fflush(stdout);
    return G_SOURCE_REMOVE;
}

static void wake_up(void* data) { g_idle_add(drain_events, data); }

/* The drawing area has an X window now: the viewer goes inside it. */
static void on_realize(GtkWidget* area, gpointer data) {
    App* app = data;
    GdkWindow* window = gtk_widget_get_window(area);
    gdk_window_ensure_native(window);
    gdk_display_sync(gdk_window_get_display(window)); /* the X server has the window before the viewer looks */
    int rc = zorbel_viewer_create(GDK_WINDOW_XID(window), &app->viewer);
    if (rc != ZORBEL_OK) {
        fprintf(stderr, "no viewer: %s\n", zorbel_error_string(rc));
        return;
    }
    zorbel_viewer_set_wakeup_callback(app->viewer, wake_up, app);
    unsigned long own = 0;
    zorbel_viewer_get_native_window(app->viewer, &own);
    printf("host-window 0x%lx\nviewer-window 0x%lx\n",
           (unsigned long)GDK_WINDOW_XID(gtk_widget_get_window(gtk_widget_get_toplevel(area))), own);
    fflush(stdout);
    if ((rc = zorbel_viewer_open(app->viewer, app->path, ZORBEL_TYPE_FROM_FILE)) == ZORBEL_OK)
        zorbel_viewer_play(app->viewer);
    else
        fprintf(stderr, "cannot open %s: %s\n", app->path, zorbel_error_string(rc));
}

static void on_play(GtkButton* button, gpointer data) {
    App* app = data;
    int playing = 0;
    (void)button;
    if (!app->viewer) return;
    zorbel_viewer_is_playing(app->viewer, &playing);
    if (playing) zorbel_viewer_pause(app->viewer);
    else zorbel_viewer_play(app->viewer);
}

static void on_seek(GtkRange* range, gpointer data) {
    App* app = data;
    if (app->viewer) zorbel_viewer_seek(app->viewer, (int64_t)(gtk_range_get_value(range) * 1e7));
}

static void on_destroy(GtkWidget* window, gpointer data) {
    App* app = data;
    (void)window;
    /* Before the drawing area's X window goes: the viewer stops and its thread ends. */
    if (app->viewer) zorbel_viewer_destroy(app->viewer);
    app->viewer = NULL;
    gtk_main_quit();
}

int main(int argc, char** argv) {
    App app = {0};
    if (argc < 2) {
        fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    app.path = argv[1];
    gdk_set_allowed_backends("x11");  /* the viewer draws into an X window */
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Zorbel GTK example");
    gtk_window_set_default_size(GTK_WINDOW(window), 480, 360);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* area = gtk_drawing_area_new();
    gtk_widget_set_hexpand(area, TRUE);
    gtk_widget_set_vexpand(area, TRUE);
    GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    app.play = gtk_button_new_with_label("Play");
    app.scale = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, 0, 1, 0.1);
    gtk_scale_set_draw_value(GTK_SCALE(app.scale), FALSE);
    gtk_widget_set_hexpand(app.scale, TRUE);
    gtk_box_pack_start(GTK_BOX(bar), app.play, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(bar), app.scale, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(box), area, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    g_signal_connect(area, "realize", G_CALLBACK(on_realize), &app);
    g_signal_connect(app.play, "clicked", G_CALLBACK(on_play), &app);
    app.scale_handler = g_signal_connect(app.scale, "value-changed", G_CALLBACK(on_seek), &app);
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), &app);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
