// Which web engine's preview the export reproduces.
#pragma once

namespace vel {

enum class PreviewEngine { WebKit, Blink };

}  // namespace vel
