// Path operations of the interface's path facility: pure text operations on
// POSIX paths plus the known folders of the application and the user.
#pragma once

#include <string_view>

#include "common/result.h"
#include "json/document.h"
#include "shell/app.h"

namespace vel::shell::facilities {

// `args` is the call's argument object; `app` resolves the application's own
// folders (may be null: those folders then fail).
Result<json::Ordered> path_operation(std::string_view op, const json::Value& args, AppHandle* app);

// <executable's folder>/../share/velmorant
std::filesystem::path resource_dir();

}  // namespace vel::shell::facilities
