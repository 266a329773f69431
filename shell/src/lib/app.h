// Entry of the desktop program.
#pragma once

namespace kelvora {

// Puts the program together, runs its event loop and returns when the loop ends. A second
// launch hands over to the running program and returns at once.
void run();

}  // namespace kelvora
