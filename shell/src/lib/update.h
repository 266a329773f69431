// The update routine behind the start-up check and the check_for_updates_manual command.
#pragma once

#include "platform/platform.h"
#include "result.h"

namespace kelvora {

// false: no newer release; true: a newer release was offered and the person chose "Later".
// On a successful installation the program restarts and this does not return.
Result<bool> check_for_updates(platform::Platform& platform);

}  // namespace kelvora
