#pragma once
// Saves a PNG image that the page produced at a place that the user picks in
// the native save dialog.

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "shell/app/app.h"
#include "shell/commands/result.h"

namespace qr_save {

// Shows the save dialog (one filter, "PNG image" for *.png, suggesting
// `default_name` as it is) and writes `bytes` verbatim to the chosen path on the
// blocking pool. True when written, false when the user cancelled; otherwise the
// system's error ("{description} (os error {number})"), "channel closed" when the
// dialog never answers, or "background task failed".
boost::asio::awaitable<shell::Result<bool>> save_png_with_dialog(const shell::App& app,
                                                                 std::string default_name,
                                                                 std::vector<std::uint8_t> bytes);

}  // namespace qr_save
