// The desktop application's run: GTK start-up, the one shell window, the main
// loop, and after it the drain, the shutdown and a requested restart.
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/diagnostics.h"
#include "shell/facilities/facility.h"
#include "shell/gtk_shell.h"
#include "shell/window_icon.h"

namespace vel::shell {
namespace {

// The icon of every window, the dialogs' too.
void set_default_window_icon() {
    std::vector<std::string> problems;
    std::vector<Ref<GdkPixbuf>> icons;
    for (GdkPixbuf* pb : decode_window_icons(&problems)) icons.emplace_back(pb);
    for (const auto& p : problems) diag("Shell", "window icon left out: {}", p.c_str());
    // GTK keeps its own references to the images.
    ListRef list;
    for (const auto& pb : icons) list.reset(g_list_append(list.release(), pb.get()));
    gtk_window_set_default_icon_list(list.get());
}

}  // namespace

int run_application(const ContextBuilder& build, const std::vector<Facility>& facilities, int argc, char** argv) {
    facilities::set_launch(argc, argv);
    auto ctx = build_context_on_thread(build);
    if (!ctx) {
        std::fprintf(stderr, "%s\n", ctx.error().c_str());
        return 101;
    }
#ifdef VELMORANT_TEST_HOOKS
    // Containers without user namespaces cannot run WebKit's sandbox.
    if (const char* v = std::getenv("VELMORANT_TEST_NO_SANDBOX"); v && *v == '1')
        setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
#endif
    // Number formatting stays with "." whatever the user's locale: only the
    // character classification follows the environment.
    gtk_disable_setlocale();
    std::setlocale(LC_CTYPE, "");
    // The window's WM_CLASS (both parts) and Wayland application id are the
    // application identifier, the name of the installed desktop entry, so the
    // task switcher pairs the window with the entry.
    g_set_prgname(ctx->identifier.c_str());
    g_set_application_name(ctx->product_name.c_str());
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "velmorant: running the application failed: cannot open the display\n");
        return 1;
    }
    // GTK's start-up derives the class from the program name; replace it.
    gdk_set_program_class(ctx->identifier.c_str());
    set_default_window_icon();
    // Lives until the process ends: workers may still hold its handles.
    auto* shell = new gui::Shell(std::move(*ctx), argc, argv);
    shell->start(facilities);
    gtk_main();
    // Commands the page started before it closed (the last writes among
    // them) finish before the process ends or runs again.
    if (!shell->drain(std::chrono::seconds(3)))
        diag("Shell", "Work still running at exit; not waiting longer");
    shell->shutdown();
    if (shell->restart_requested()) {
        // The installed program (maybe just replaced by an update) runs in
        // this process, with the arguments this one was started with.
        const auto exe = facilities::installed_executable();
        const auto& args = facilities::launch_args();
        std::vector<char*> argv2;
        for (const auto& a : args) argv2.push_back(const_cast<char*>(a.c_str()));
        argv2.push_back(nullptr);
        std::fflush(nullptr);
        ::execv(exe.c_str(), argv2.data());
        std::fprintf(stderr, "velmorant: restarting failed: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

}  // namespace vel::shell
