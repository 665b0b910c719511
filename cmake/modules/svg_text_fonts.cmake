# Font selection, face loading and metric rules of the SVG text layout.
target_include_directories(velmorant_core PUBLIC svg-text/src)
target_sources(velmorant_core PRIVATE
  svg-text/src/svg_text/log.cpp
  svg-text/src/svg_text/font_resolver.cpp
)
