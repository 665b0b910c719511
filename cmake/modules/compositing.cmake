# Alignment of edited photos to their originals and the composite_edit command.
target_sources(velmorant_core PRIVATE
  src/imaging/alignment.cpp
  src/imaging/compositing.cpp
  src/imaging/composite_edit.cpp
)
