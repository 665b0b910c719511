// The commands that place things between the photo and the map. Each reads one
// `params` record and picks the camera model by its `projection_model`.
#pragma once

#include "commands/dispatch.h"
#include "geometry/records.h"

namespace vel::geometry {

// The command logic on already-read records.
std::vector<ProjectedPoi> project_pois_to_image(const ProjectionParams& p);
std::optional<LatLon> unproject_to_gps(const UnprojectParams& p);
CalibrationResult calibrate_anchor(const CalibrationParams& p);

Result<json::Ordered> cmd_project_pois_to_image(const commands::Args& a);
Result<json::Ordered> cmd_unproject_to_gps(const commands::Args& a);
Result<json::Ordered> cmd_calibrate_anchor(const commands::Args& a);

}  // namespace vel::geometry
