/*
 * Runs a context builder on a pthread of its own and passes the result back through a job in the
 * caller's stack frame. Separately, it fixes the cache folder and admits it to the asset scope.
 */
#include "shell/startup.h"

#include <pthread.h>

#include <cstring>
#include <optional>

#include "shell/cache_dir.h"

namespace vel::shell {
namespace {

struct BuildJob {
    const ContextBuilder* build;
    std::optional<AppContext> context;
};

void* build_thread(void* arg) {
    auto* job = static_cast<BuildJob*>(arg);
    set_thread_name("vel-context");
    try {
        job->context = (*job->build)();
    } catch (...) {
        // Reported by the caller as one line; nothing else escapes the thread.
    }
    return nullptr;
}

}  // namespace

Result<AppContext> build_context_on_thread(const ContextBuilder& build, size_t stack_bytes) {
    BuildJob job{&build, std::nullopt};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // The pthread calls return the error code instead of setting errno, so rc carries the first
    // failure.
    int rc = pthread_attr_setstacksize(&attr, stack_bytes);
    pthread_t thread{};
    if (rc == 0) rc = pthread_create(&thread, &attr, build_thread, &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) return err(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
    // The thread writes into job, so this frame must not read it or return before the join.
    pthread_join(thread, nullptr);
    // Still empty when the builder threw, because build_thread swallows the exception.
    if (!job.context) return err("velmorant: the generated application context failed during creation");
    return std::move(*job.context);
}

void setup_step(AppHandle& app) {
    if (auto dir = app.app_cache_dir()) set_cache_dir_once(*dir / "dng-cache");
    (void)app.allow_directory(cache_dir(), false);
}

}  // namespace vel::shell
