// The client code of the Wayland protocols beyond the core, as
// wayland-scanner generates it at build time (cmake/WaylandProtocols.cmake).
#pragma once

#include "ext-session-lock-v1-client-protocol.h"
#include "wlr-input-inhibitor-unstable-v1-client-protocol.h"
// The layer shell names a request's argument after a C++ keyword.
#define namespace namespace_
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace
