#include "updates/update_install.h"

namespace lq {

bool update_background_work_running(const UpdateEnvironment& env) {
  for (const auto& busy : env.background_work) {
    if (busy()) return true;
  }
  return false;
}

}  // namespace lq
