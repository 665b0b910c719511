# Camera geometry: command records, pinhole and field-of-view models, commands.
target_sources(velmorant_core PRIVATE
  src/geometry/records.cpp
  src/geometry/pinhole.cpp
  src/geometry/fov_model.cpp
  src/geometry/geometry_commands.cpp
)
