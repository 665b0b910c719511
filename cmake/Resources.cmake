# Resources the program opens from its resource folder, <bin>/../share/velmorant:
# copied there in every build tree, so a build runs as it will once installed,
# and installed there. The sample photo is committed as made by its generator
# (resources/onboarding-sample-src), so building needs neither ExifTool nor
# ImageMagick for it.
include(GNUInstallDirs)

set(velmorant_resource_dir "${CMAKE_BINARY_DIR}/share/velmorant/resources")
file(GLOB velmorant_sample_files CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/resources/onboarding-sample/*")
set(velmorant_resource_copies "")
foreach(src IN LISTS velmorant_sample_files)
  get_filename_component(name "${src}" NAME)
  set(dest "${velmorant_resource_dir}/onboarding-sample/${name}")
  add_custom_command(
    OUTPUT "${dest}"
    COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${src}" "${dest}"
    DEPENDS "${src}"
    COMMENT "Copying the onboarding sample's ${name}"
    VERBATIM)
  list(APPEND velmorant_resource_copies "${dest}")
endforeach()
add_custom_target(velmorant_resources ALL DEPENDS ${velmorant_resource_copies})

install(DIRECTORY "${PROJECT_SOURCE_DIR}/resources/onboarding-sample"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/velmorant/resources")
