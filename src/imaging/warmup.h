// Full-size warm-up of RAW photos: already cached photos are announced at
// once in one "hires_ready" event; the others are converted in the
// background and announced one by one as they finish.
#pragma once

#include <string>
#include <vector>

#include "shell/app.h"

namespace vel::imaging {

// At most this many conversions run at once; the queue behind them has no
// limit and never drops a path.
inline constexpr int kWarmWorkers = 2;

// Never blocks on a conversion. Queued and running paths count as warming: a
// second request for one of them is skipped with a log line.
void warm_dng_cache(const std::vector<std::string>& paths, const shell::WindowRef& window,
                    shell::Runtime& runtime);

// Whether a path is queued or being converted (for tests).
bool is_warming(const std::string& path);

}  // namespace vel::imaging
