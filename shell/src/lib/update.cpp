#include "update.h"

namespace kelvora {

Result<bool> check_for_updates(platform::Platform&) {
  return make_error("self-update is not available in this build");
}

}  // namespace kelvora
