// Coarse facts about the machine and its operating system, for the usage statistics: processors,
// memory, the processor's name, the graphics adapters and the system's version. Each reader answers
// none (or an empty list) when the system does not say; none of them fails.
//
// On Linux: the online processors (sysconf), the total memory (sysinfo), the "model name" of
// /proc/cpuinfo, the display controllers among the PCI devices in /sys, named from the PCI ID
// database (pci.ids) when one is installed, uname, and os-release.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lq::platform {

std::uint32_t logical_processor_count();
// The number of logical processors this process may run on (its affinity); 0 when the system does
// not say.
std::uint32_t available_logical_cores();

// Bytes of physical memory.
std::optional<std::uint64_t> total_physical_memory();

// The first "model name" of /proc/cpuinfo, untrimmed beyond the field's separator; none when there
// is none or it is not valid UTF-8.
std::optional<std::string> processor_name();
std::optional<std::string> processor_name_from(std::string_view cpuinfo);

// One hardware graphics adapter: its PCI vendor id and a description in the form "<vendor> <model>"
// ("NVIDIA GeForce RTX 3080 Ti"), empty when no PCI ID database names the device. Software
// renderers are no PCI devices, so every adapter listed is hardware.
struct GraphicsAdapter {
  std::uint32_t vendor_id = 0;
  std::string description;
  bool operator==(const GraphicsAdapter&) const = default;
};

// The display controllers (PCI class 0x03) in the order of their PCI addresses.
std::vector<GraphicsAdapter> graphics_adapters();
// The same over another device folder and ID databases (the first one that opens is used).
std::vector<GraphicsAdapter> graphics_adapters_from(
    const std::filesystem::path& pci_devices, const std::vector<std::filesystem::path>& databases);

struct OsFacts {
  std::optional<std::string> architecture;    // uname machine: "x86_64", "aarch64"
  std::optional<std::string> kernel_release;  // uname release: "6.1.0-18-amd64"
  std::optional<std::string> release;         // os-release VERSION_ID: "12"
};
OsFacts os_facts();
// VERSION_ID of an os-release text, unquoted; none when absent or empty.
std::optional<std::string> os_release_version(std::string_view os_release);

}  // namespace lq::platform
