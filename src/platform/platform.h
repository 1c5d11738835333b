// The platform layer: the operating-system services the application needs, behind small interfaces
// with one Linux implementation each.
#pragma once
