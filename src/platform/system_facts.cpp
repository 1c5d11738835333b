#include "platform/system_facts.h"

#include <sched.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "text/unicode_text.h"

namespace lq::platform {
namespace {

struct CpuSetFree {
  void operator()(cpu_set_t* set) const { CPU_FREE(set); }
};

std::optional<std::string> read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::optional<std::uint32_t> read_hex_id(const std::filesystem::path& path) {
  const auto text = read_text(path);
  if (!text) return std::nullopt;
  try {
    return static_cast<std::uint32_t>(std::stoul(*text, nullptr, 16));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string_view without_line_end(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  return line;
}

// The names a PCI ID database gives the wanted devices: vendor id -> (vendor name, device names).
struct DeviceNames {
  std::string vendor;
  std::map<std::uint32_t, std::string> devices;
};

std::map<std::uint32_t, DeviceNames> names_from_database(
    std::istream& in, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& wanted) {
  std::map<std::uint32_t, DeviceNames> names;
  std::optional<std::uint32_t> vendor;
  for (std::string raw; std::getline(in, raw);) {
    const std::string_view line = without_line_end(raw);
    if (line.empty() || line.front() == '#') continue;
    if (line.starts_with("C ")) break;  // the device classes follow the vendors
    const bool device_line = line.size() > 7 && line[0] == '\t' && line[1] != '\t';
    const bool vendor_line = line.size() > 6 && line[0] != '\t';
    if (!device_line && !vendor_line) continue;
    const std::string_view entry = device_line ? line.substr(1) : line;
    std::uint32_t id = 0;
    try {
      id = static_cast<std::uint32_t>(std::stoul(std::string(entry.substr(0, 4)), nullptr, 16));
    } catch (const std::exception&) {
      continue;
    }
    const auto name = std::string(trim_white_space(entry.substr(4)));
    if (vendor_line) {
      const bool used = std::any_of(wanted.begin(), wanted.end(),
                                    [&](const auto& pair) { return pair.first == id; });
      vendor = used ? std::optional(id) : std::nullopt;
      if (vendor) names[id].vendor = name;
    } else if (vendor) {
      names[*vendor].devices[id] = name;
    }
  }
  return names;
}

// The marketing name inside the last brackets ("GA102 [GeForce RTX 3080 Ti]"), else the whole.
std::string model_name(const std::string& device) {
  const auto open = device.rfind('[');
  const auto close = device.rfind(']');
  if (open != std::string::npos && close != std::string::npos && close > open + 1) {
    return device.substr(open + 1, close - open - 1);
  }
  return device;
}

// The vendor word an adapter's own description starts with on systems that name adapters.
std::string vendor_word(std::uint32_t vendor_id, const std::string& database_name) {
  switch (vendor_id) {
    case 0x10DE:
      return "NVIDIA";
    case 0x1002:
    case 0x1022:
      return "AMD";
    case 0x8086:
      return "Intel";
    case 0x5143:
      return "Qualcomm";
    default:
      return database_name;
  }
}

}  // namespace

std::uint32_t logical_processor_count() {
  const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
  return count > 0 ? static_cast<std::uint32_t>(count) : 0;
}

std::uint32_t available_logical_cores() {
  // The affinity mask can be wider than the fixed cpu_set_t on large machines: grow it until the
  // kernel accepts it.
  for (int cpus = CPU_SETSIZE; cpus <= (1 << 20); cpus *= 2) {
    const std::unique_ptr<cpu_set_t, CpuSetFree> set(CPU_ALLOC(cpus));
    if (!set) return 0;
    const std::size_t size = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(size, set.get());
    if (sched_getaffinity(0, size, set.get()) == 0) {
      return static_cast<std::uint32_t>(CPU_COUNT_S(size, set.get()));
    }
    if (errno != EINVAL) return 0;
  }
  return 0;
}

std::optional<std::uint64_t> total_physical_memory() {
  struct sysinfo facts {};
  if (::sysinfo(&facts) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(facts.totalram) * facts.mem_unit;
}

std::optional<std::string> processor_name_from(std::string_view cpuinfo) {
  while (!cpuinfo.empty()) {
    const auto end = std::min(cpuinfo.find('\n'), cpuinfo.size());
    const std::string_view line = cpuinfo.substr(0, end);
    cpuinfo.remove_prefix(std::min(end + 1, cpuinfo.size()));
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view key = line.substr(0, colon);
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.remove_suffix(1);
    if (key != "model name") continue;
    std::string_view value = line.substr(colon + 1);
    if (value.starts_with(' ')) value.remove_prefix(1);
    if (!is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
  }
  return std::nullopt;
}

std::optional<std::string> processor_name() {
  const auto cpuinfo = read_text("/proc/cpuinfo");
  return cpuinfo ? processor_name_from(*cpuinfo) : std::nullopt;
}

std::vector<GraphicsAdapter> graphics_adapters_from(
    const std::filesystem::path& pci_devices, const std::vector<std::filesystem::path>& databases) {
  std::error_code ec;
  std::vector<std::filesystem::path> folders;
  for (const auto& entry : std::filesystem::directory_iterator(pci_devices, ec)) {
    folders.push_back(entry.path());
  }
  std::sort(folders.begin(), folders.end());
  std::vector<std::pair<std::uint32_t, std::uint32_t>> found;  // vendor, device
  for (const auto& folder : folders) {
    const auto device_class = read_hex_id(folder / "class");
    const auto vendor = read_hex_id(folder / "vendor");
    const auto device = read_hex_id(folder / "device");
    if (!device_class || !vendor || !device || (*device_class >> 16) != 0x03) continue;
    found.emplace_back(*vendor, *device);
  }
  if (found.empty()) return {};
  std::map<std::uint32_t, DeviceNames> names;
  for (const auto& database : databases) {
    std::ifstream in(database);
    if (!in) continue;
    names = names_from_database(in, found);
    break;
  }
  std::vector<GraphicsAdapter> adapters;
  for (const auto& [vendor, device] : found) {
    GraphicsAdapter adapter{.vendor_id = vendor};
    const auto known = names.find(vendor);
    const std::string database_vendor = known == names.end() ? "" : known->second.vendor;
    if (known != names.end()) {
      if (const auto it = known->second.devices.find(device); it != known->second.devices.end()) {
        adapter.description = vendor_word(vendor, database_vendor) + " " + model_name(it->second);
      }
    }
    adapters.push_back(std::move(adapter));
  }
  return adapters;
}

std::vector<GraphicsAdapter> graphics_adapters() {
  return graphics_adapters_from("/sys/bus/pci/devices",
                                {"/usr/share/misc/pci.ids", "/usr/share/hwdata/pci.ids"});
}

std::optional<std::string> os_release_version(std::string_view os_release) {
  while (!os_release.empty()) {
    const auto end = std::min(os_release.find('\n'), os_release.size());
    std::string_view line = os_release.substr(0, end);
    os_release.remove_prefix(std::min(end + 1, os_release.size()));
    if (!line.starts_with("VERSION_ID=")) continue;
    line.remove_prefix(11);
    if (line.size() >= 2 && (line.front() == '"' || line.front() == '\'') &&
        line.back() == line.front()) {
      line = line.substr(1, line.size() - 2);
    }
    if (line.empty()) return std::nullopt;
    return std::string(line);
  }
  return std::nullopt;
}

OsFacts os_facts() {
  OsFacts facts;
  struct utsname names {};
  if (::uname(&names) == 0) {
    facts.architecture = names.machine;
    facts.kernel_release = names.release;
  }
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    if (const auto text = read_text(path)) {
      facts.release = os_release_version(*text);
      break;
    }
  }
  return facts;
}

}  // namespace lq::platform
