#pragma once

namespace veloriant {

// Assembles and runs the application in its window; ends the process when the
// application exits.
[[noreturn]] void run();

}  // namespace veloriant
