// The commands of noise removal and background removal: availability, the jobs and their cancels,
// and the background-removal model's status and download. Jobs and downloads run on the blocking
// pool and answer when they end; the cancels run at once.
#pragma once

#include <memory>

#include "commands/command_dispatch.h"
#include "cutout/local_models.h"

namespace lq {

void register_local_model_commands(CommandRouter& router,
                                   std::shared_ptr<const cutout::LocalModelsHost> host,
                                   std::shared_ptr<cutout::SpeechDenoise> denoise,
                                   std::shared_ptr<cutout::BackgroundRemoval> removal);

}  // namespace lq
