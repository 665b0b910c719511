// The facilities' window and webview queries (title, sizes, positions,
// states, monitors, the cursor, maximising, the inspector), the parent of
// their dialogs and the restart request. Every call comes on the main loop.
#include "common/numeric.h"
#include "shell/gtk_shell.h"

namespace vel::shell::gui {
namespace {

// GDK gives monitor geometry in logical pixels; position and size are multiplied by the monitor's
// own scale. A 1920x1080 geometry at scale 2 is reported as 3840x2160. A null monitor becomes JSON
// null, so callers can pass on a failed lookup unchecked.
json::Ordered monitor_json(GdkMonitor* m) {
    if (!m) return nullptr;
    GdkRectangle g;
    gdk_monitor_get_geometry(m, &g);
    const int scale = gdk_monitor_get_scale_factor(m);
    const char* model = gdk_monitor_get_model(m);
    // The model can be null, and a JSON string cannot be built from a null pointer, so the name is
    // then JSON null.
    return json::Ordered{{"name", model ? json::Ordered(model) : json::Ordered()},
                         {"position", {{"x", g.x * scale}, {"y", g.y * scale}}},
                         {"size", {{"width", g.width * scale}, {"height", g.height * scale}}},
                         {"scaleFactor", scale}};
}

}  // namespace

// Compares op with one name after another and returns at the first match. Sizes and positions
// leave here multiplied by the scale factor, while GTK and GDK work in logical pixels. Queries
// without a meaningful answer, such as a point on no monitor, give JSON null; an error is kept for
// a missing window, bad arguments or an unknown op.
Result<json::Ordered> ShellHost::window_query(std::string_view op, const json::Value& args) {
    GtkWidget* w = shell_->window_;
    if (!w) return err("the window is gone");
    GtkWindow* win = GTK_WINDOW(w);
    // Null until the widget is realized. The outer size and both positions then stay 0, the state
    // flags read false and current_monitor is null.
    GdkWindow* gdk = gtk_widget_get_window(w);
    const int scale = gtk_widget_get_scale_factor(w);
    const GdkWindowState state = gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
    GdkDisplay* display = gtk_widget_get_display(w);
    if (op == "title") return json::Ordered(gtk_window_get_title(win) ? gtk_window_get_title(win) : "");
    if (op == "list") return json::Ordered::array({shell_->window_ref_->label()});
    if (op == "scale_factor") return json::Ordered(scale);
    if (op == "inner_size" || op == "outer_size") {
        int width = 0, height = 0;
        if (op == "inner_size") {
            // The inner size is the area allocated to the web view, not to the whole window, so
            // other widgets and the frame do not count.
            width = gtk_widget_get_allocated_width(GTK_WIDGET(shell_->view_));
            height = gtk_widget_get_allocated_height(GTK_WIDGET(shell_->view_));
        } else if (gdk) {
            GdkRectangle r;
            // Frame extents include the window manager's decorations, which the allocated size
            // leaves out.
            gdk_window_get_frame_extents(gdk, &r);
            width = r.width;
            height = r.height;
        }
        return json::Ordered{{"width", width * scale}, {"height", height * scale}};
    }
    if (op == "inner_position" || op == "outer_position") {
        int x = 0, y = 0;
        // The origin is that of the GDK window in root coordinates, without the frame; the outer
        // position below starts at the frame's corner.
        if (gdk && op == "inner_position") gdk_window_get_origin(gdk, &x, &y);
        if (gdk && op == "outer_position") {
            GdkRectangle r;
            gdk_window_get_frame_extents(gdk, &r);
            x = r.x;
            y = r.y;
        }
        return json::Ordered{{"x", x * scale}, {"y", y * scale}};
    }
    if (op == "is_maximized") return json::Ordered(gtk_window_is_maximized(win) != FALSE);
    // This and the next two flags come from the GDK state read at the top; is_maximized asks GTK
    // instead.
    if (op == "is_minimized") return json::Ordered((state & GDK_WINDOW_STATE_ICONIFIED) != 0);
    if (op == "is_fullscreen") return json::Ordered((state & GDK_WINDOW_STATE_FULLSCREEN) != 0);
    if (op == "is_always_on_top") return json::Ordered((state & GDK_WINDOW_STATE_ABOVE) != 0);
    if (op == "is_focused") return json::Ordered(gtk_window_is_active(win) != FALSE);
    if (op == "is_visible") return json::Ordered(gtk_widget_get_visible(w) != FALSE);
    if (op == "is_decorated") return json::Ordered(gtk_window_get_decorated(win) != FALSE);
    // GTK 3 has no separate maximizable property, so the resizable flag answers both.
    if (op == "is_resizable" || op == "is_maximizable") return json::Ordered(gtk_window_get_resizable(win) != FALSE);
    if (op == "is_minimizable") return json::Ordered(true);
    if (op == "is_closable") return json::Ordered(gtk_window_get_deletable(win) != FALSE);
    if (op == "is_enabled") return json::Ordered(gtk_widget_get_sensitive(w) != FALSE);
    if (op == "theme") {
        gboolean dark = FALSE;
        // Reflects GTK's dark preference, not the colours of the theme in use.
        g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
        return json::Ordered(dark ? "dark" : "light");
    }
    if (op == "current_monitor") return monitor_json(gdk ? gdk_display_get_monitor_at_window(display, gdk) : nullptr);
    if (op == "primary_monitor") {
        GdkMonitor* m = gdk_display_get_primary_monitor(display);
        // Some displays name no primary monitor, Wayland ones for instance; the first one stands
        // in. With no monitors at all the answer is null.
        if (!m && gdk_display_get_n_monitors(display) > 0) m = gdk_display_get_monitor(display, 0);
        return monitor_json(m);
    }
    if (op == "available_monitors") {
        json::Ordered list = json::Ordered::array();
        for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
            list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
        return list;
    }
    if (op == "monitor_from_point") {
        // The order matters: at() throws on a missing key, so the object and contains checks have
        // to come first.
        if (!args.is_object() || !args.contains("x") || !args.contains("y") || !args.at("x").is_number() ||
            !args.at("y").is_number())
            return err("monitor_from_point needs x and y");
        // The point is expected in the same scaled pixels that monitor_json reports, which is why
        // the bounds below are scaled too.
        const int x = saturating_round<int>(args.at("x").get<double>());
        const int y = saturating_round<int>(args.at("y").get<double>());
        for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
            GdkMonitor* m = gdk_display_get_monitor(display, i);
            GdkRectangle g;
            gdk_monitor_get_geometry(m, &g);
            const int s = gdk_monitor_get_scale_factor(m);
            // The right and bottom edges are exclusive: a monitor at x 0, 1920 wide at scale 1,
            // covers 0 to 1919, and 1920 falls to a neighbour starting there. The first match
            // wins.
            if (x >= g.x * s && x < (g.x + g.width) * s && y >= g.y * s && y < (g.y + g.height) * s)
                return monitor_json(m);
        }
        return json::Ordered();
    }
    if (op == "cursor_position") {
        GdkSeat* seat = gdk_display_get_default_seat(display);
        GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
        int x = 0, y = 0;
        // Without a seat or pointer the position stays 0, 0 and no error is raised.
        if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
        return json::Ordered{{"x", x * scale}, {"y", y * scale}};
    }
    if (op == "toggle_maximize") {
        // Both calls only ask the window manager, so the reply may go out before the state has
        // changed.
        if (gtk_window_is_maximized(win))
            gtk_window_unmaximize(win);
        else
            gtk_window_maximize(win);
        return json::Ordered();
    }
    return err(facilities::not_allowed("window", op));
}

// The window holds one web view, so both share the window's label and the position is fixed at 0,
// 0. The size uses the view's own allocation and scale, as inner_size does.
Result<json::Ordered> ShellHost::webview_query(std::string_view op) {
    if (!shell_->view_) return err("the webview is gone");
    GtkWidget* v = GTK_WIDGET(shell_->view_);
    const int scale = gtk_widget_get_scale_factor(v);
    const std::string label = shell_->window_ref_->label();
    if (op == "list") return json::Ordered::array({json::Ordered{{"label", label}, {"windowLabel", label}}});
    if (op == "position") return json::Ordered{{"x", 0}, {"y", 0}};
    if (op == "size")
        return json::Ordered{{"width", gtk_widget_get_allocated_width(v) * scale},
                             {"height", gtk_widget_get_allocated_height(v) * scale}};
    if (op == "toggle_devtools") {
#if defined(VELMORANT_TEST_HOOKS) || defined(VELMORANT_DEV_SERVER)
        WebKitWebInspector* inspector = webkit_web_view_get_inspector(shell_->view_);
        // The inspector has a web view of its own only while it is open, so a non-null result
        // means the toggle should close it.
        if (webkit_web_inspector_get_web_view(inspector))
            webkit_web_inspector_close(inspector);
        else
            webkit_web_inspector_show(inspector);
        return json::Ordered();
#else
        return err("developer tools are off in this build");
#endif
    }
    return err(facilities::not_allowed("webview", op));
}

// A borrowed GtkWidget pointer passed as void*; no reference is taken for the caller.
void* ShellHost::dialog_parent() { return shell_->window_; }

void ShellHost::restart() {
    // Set before the quit is queued, so the flag is already true when the main loop returns.
    // Nothing is relaunched here.
    shell_->restart_requested_ = true;
    // Answer the call first; the loop ends on its next turn.
    g_idle_add(+[](gpointer) -> gboolean {
        gtk_main_quit();
        // Makes the idle callback run once; kept installed, it would call gtk_main_quit again in
        // any later loop.
        return G_SOURCE_REMOVE;
    },
               nullptr);
}

}  // namespace vel::shell::gui
