// The platform layer: the operating-system services the application needs, behind small interfaces
// with one Linux implementation each. It is the only code of src/ that calls the operating system.
// The generic file and process calls both programs make are in shared/os. Include the header of
// the service you need:
//   platform/atomic_write.h    replacing a file whole
//   platform/app_paths.h       the application's folders and the user's folders
//   platform/path_error.h      the sentence of a failed file operation
//   platform/path_limit.h      the longest path the system takes
//   platform/processes.h       the process table, this process's ids, process groups, large stacks
//   platform/child_priority.h  lowering a child's scheduling priority
//   platform/system_facts.h    processors, memory, graphics adapters, the system's version
//   platform/power.h           keeping the process out of the system's efficiency mode
//   platform/languages.h       the user's interface languages as BCP 47 tags
//   platform/activation.h      bringing a window of this process to the front
//   platform/installer.h       running a verified update installer
//   platform/shared_library.h  opening a system library when it is first needed
#pragma once

#include "os/files.h"
#include "os/process.h"
#include "platform/activation.h"
#include "platform/app_paths.h"
#include "platform/atomic_write.h"
#include "platform/child_priority.h"
#include "platform/installer.h"
#include "platform/languages.h"
#include "platform/path_error.h"
#include "platform/path_limit.h"
#include "platform/power.h"
#include "platform/processes.h"
#include "platform/system_facts.h"
