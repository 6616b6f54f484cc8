#include "host/platform/file_drops.hpp"

#include <gtk/gtk.h>

#include <memory>

namespace quillbird::host::platform {

namespace {

// One drag at a time per web view: the paths are asked for once on entering and once on dropping.
struct DropWatch
{
    std::function<void(const DropEvent&)> on_event;
    bool inside = false;      // an enter was reported and no leave yet
    bool asking = false;      // the paths for the enter were asked for
    bool dropping = false;    // the paths asked for are the drop's
    guint pending_leave = 0;  // GTK sends a leave just before every drop: hold it back a moment
    int x = 0;
    int y = 0;
};

std::vector<std::string> local_paths(GtkSelectionData* selection)
{
    std::vector<std::string> paths;
    gchar** uris = gtk_selection_data_get_uris(selection);
    if (uris == nullptr) {
        return paths;
    }
    for (gchar** uri = uris; *uri != nullptr; ++uri) {
        if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
            paths.emplace_back(path);
            g_free(path);
        }
    }
    g_strfreev(uris);
    return paths;
}

// The drag is still over the window (or dropping): the leave GTK sent was not a real one.
void cancel_pending_leave(DropWatch& watch)
{
    if (watch.pending_leave != 0) {
        g_source_remove(watch.pending_leave);
        watch.pending_leave = 0;
    }
}

void ask_for_paths(GtkWidget* widget, GdkDragContext* context, guint time)
{
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
}

gboolean on_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data)
{
    auto* watch = static_cast<DropWatch*>(data);
    cancel_pending_leave(*watch);
    watch->x = x;
    watch->y = y;
    if (!watch->inside && !watch->asking) {
        watch->asking = true;
        watch->dropping = false;
        ask_for_paths(widget, context, time);
    } else if (watch->inside) {
        watch->on_event({DropPhase::Over, {}, x, y});
    }
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    return TRUE;  // the web view's own handling would offer to open the file
}

gboolean report_leave(gpointer data)
{
    auto* watch = static_cast<DropWatch*>(data);
    watch->pending_leave = 0;
    if (watch->inside) {
        watch->inside = false;
        watch->on_event({DropPhase::Leave, {}, 0, 0});
    }
    watch->asking = false;
    return G_SOURCE_REMOVE;
}

void on_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer data)
{
    auto* watch = static_cast<DropWatch*>(data);
    if (watch->pending_leave == 0) {
        watch->pending_leave = g_timeout_add(100, &report_leave, watch);
    }
    g_signal_stop_emission_by_name(widget, "drag-leave");
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data)
{
    auto* watch = static_cast<DropWatch*>(data);
    cancel_pending_leave(*watch);
    watch->x = x;
    watch->y = y;
    watch->dropping = true;
    ask_for_paths(widget, context, time);
    return TRUE;
}

void on_data(GtkWidget* widget,
             GdkDragContext* context,
             gint,
             gint,
             GtkSelectionData* selection,
             guint,
             guint time,
             gpointer data)
{
    auto* watch = static_cast<DropWatch*>(data);
    auto paths = local_paths(selection);
    if (watch->dropping) {
        watch->dropping = false;
        watch->inside = false;
        watch->asking = false;
        gtk_drag_finish(context, !paths.empty(), FALSE, time);
        watch->on_event({DropPhase::Drop, std::move(paths), watch->x, watch->y});
    } else if (watch->asking && !watch->inside) {
        watch->inside = true;
        watch->on_event({DropPhase::Enter, std::move(paths), watch->x, watch->y});
    }
    g_signal_stop_emission_by_name(widget, "drag-data-received");
}

void forget_watch(gpointer data, GClosure*)
{
    auto* watch = static_cast<DropWatch*>(data);
    if (watch->pending_leave != 0) {
        g_source_remove(watch->pending_leave);
    }
    delete watch;
}

}  // namespace

void watch_file_drops(wxWebView& view, std::function<void(const DropEvent&)> on_event)
{
    auto* widget = GTK_WIDGET(view.GetNativeBackend());
    auto* watch = new DropWatch{.on_event = std::move(on_event)};
    g_signal_connect(widget, "drag-motion", G_CALLBACK(&on_motion), watch);
    g_signal_connect(widget, "drag-leave", G_CALLBACK(&on_leave), watch);
    g_signal_connect(widget, "drag-drop", G_CALLBACK(&on_drop), watch);
    // The last connection owns the watch: it is freed with the widget.
    g_signal_connect_data(widget, "drag-data-received", G_CALLBACK(&on_data), watch, &forget_watch, GConnectFlags{});
}

}  // namespace quillbird::host::platform
