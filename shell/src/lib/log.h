// Warnings of the desktop program. They carry the target "app_lib" and go to standard error;
// the program keeps no log file of its own.
#pragma once

#include <string_view>

namespace kelvora {

void log_warning(std::string_view message);

}  // namespace kelvora
