// The platform layer: the operating-system services the application needs, behind small interfaces
// with one Linux implementation each. Include the header of the service you need:
//   platform/power.h       keeping the process out of the system's efficiency mode
//   platform/languages.h   the user's interface languages as BCP 47 tags
//   platform/activation.h  bringing a window of this process to the front
//   platform/processes.h   the system's processes (update preparation)
//   platform/installer.h   running a verified update installer
#pragma once

#include "platform/activation.h"
#include "platform/installer.h"
#include "platform/languages.h"
#include "platform/power.h"
#include "platform/processes.h"
