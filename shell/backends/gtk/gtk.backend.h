#pragma once
// The real window: GTK 3 with a WebKitGTK web view.

#include <memory>

#include "shell/backends/backend.h"

namespace shell {

std::unique_ptr<Backend> make_gtk_backend();

}  // namespace shell
