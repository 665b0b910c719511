# Desktop shell: GTK window, WebKit view, command channel, schemes, dialogs,
# cache folder; the interface's build output is compiled in.
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
pkg_check_modules(GIO_UNIX REQUIRED IMPORTED_TARGET gio-unix-2.0)
pkg_check_modules(GDK_PIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

target_sources(velmorant_core PRIVATE
  src/shell/asset_scope.cpp
  src/shell/cache_dir.cpp
  src/shell/close_gate.cpp
  src/shell/config.cpp
  src/shell/dialogs.cpp
  src/shell/page.cpp
  src/shell/startup.cpp
)
# The window itself: only the app (and tests) link it, never velmorant-invoke.
target_sources(velmorant_shell PRIVATE
  src/shell/gtk_app.cpp
  src/shell/message_channel.cpp
  src/shell/shell_window.cpp
  src/shell/uri_schemes.cpp
  src/shell/window_query.cpp
)
target_link_libraries(velmorant_shell PUBLIC PkgConfig::GTK3 PkgConfig::WEBKIT PkgConfig::GIO_UNIX
  PkgConfig::GDK_PIXBUF)

option(VELMORANT_DEV_SERVER "Load the interface from the Vite development server" OFF)
if(VELMORANT_DEV_SERVER)
  target_compile_definitions(velmorant_core PUBLIC VELMORANT_DEV_SERVER=1)
endif()

# The interface's build output (ui/dist, made by `npm run build`), re-listed on
# every build so a new bundle is picked up.
set(velmorant_ui_dist "${PROJECT_SOURCE_DIR}/ui/dist")
file(GLOB_RECURSE velmorant_ui_files CONFIGURE_DEPENDS "${velmorant_ui_dist}/*")
set(velmorant_ui_cpp "${CMAKE_BINARY_DIR}/embedded/ui_assets.cpp")
add_custom_command(
  OUTPUT "${velmorant_ui_cpp}"
  COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/src/shell/gen_ui_assets.py" "${velmorant_ui_dist}"
          "${velmorant_ui_cpp}"
  DEPENDS ${velmorant_ui_files} "${PROJECT_SOURCE_DIR}/src/shell/gen_ui_assets.py"
  COMMENT "Embedding the interface"
  VERBATIM)
target_sources(velmorant_core PRIVATE "${velmorant_ui_cpp}")

# The two connectivity-probe hosts are one setting shared with the interface
# (it imports the same file); the page's policy must list exactly them.
set(velmorant_probe_hosts_file "${PROJECT_SOURCE_DIR}/ui/src/platform/probe-hosts.json")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${velmorant_probe_hosts_file}")
file(READ "${velmorant_probe_hosts_file}" velmorant_probe_hosts)
foreach(key first second)
  string(JSON host GET "${velmorant_probe_hosts}" ${key})
  if(NOT host MATCHES "^https://[A-Za-z0-9.-]+(:[0-9]+)?$")
    message(FATAL_ERROR "${velmorant_probe_hosts_file}: \"${key}\" must be an https origin without a path, "
                        "not \"${host}\"")
  endif()
  set(velmorant_probe_${key} "${host}")
endforeach()
set_property(SOURCE src/shell/config.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  "VELMORANT_PROBE_HOST1=\"${velmorant_probe_first}\"" "VELMORANT_PROBE_HOST2=\"${velmorant_probe_second}\"")
