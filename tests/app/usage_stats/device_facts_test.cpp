#include "usage_stats/device_facts/device_facts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/system_facts.h"
#include "usage_stats/device_facts/cpu_model.h"
#include "usage_stats/device_facts/gpu_family.h"
#include "usage_stats/device_facts/gpu_model_number.h"
#include "usage_stats/device_facts/text_rules.h"
#include "usage_test_support.h"

namespace lq::usage {
namespace {

const char* kNothing = "nothing";

std::string shown(const std::optional<std::string>& text) {
  return text ? *text : kNothing;
}

TEST(CpuModelFamily, NamesFourFamiliesWithTheirWholeModelNumber) {
  const struct {
    std::string name;
    const char* family;
  } cases[] = {
      {"Intel(R) Core(TM) i7-10700K CPU", "intel-core-i7-10700k"},
      {"12th Gen Intel(R) Core(TM) i5-12400F", "intel-core-i5-12400f"},
      {"13th Gen Intel(R) Core(TM) i9-13900HX", "intel-core-i9-13900hx"},
      {"Intel(R) Core(TM) i9-9900KF CPU", "intel-core-i9-9900kf"},
      {"Intel(R) Core(TM) i3-8100 CPU", "intel-core-i3-8100"},
      {"   INTEL(R) CORE(TM) I7-10700K CPU", "intel-core-i7-10700k"},
      {"Intel(R) Core(TM) i7-1065G7 CPU", kNothing},
      {"Intel(R) Core(TM) i7-7700HQ CPU", kNothing},
      {"Intel(R) Core(TM) i7 CPU 920", kNothing},
      {"Intel(R) Core(TM) i7-123456 CPU", kNothing},
      {"Intel(R) Core(TM) i7-12 CPU", kNothing},
      {"Intel(R) Core(TM) Ultra 7 155H", "intel-core-ultra-7-155h"},
      {"Intel(R) Core(TM) Ultra 9 285K", "intel-core-ultra-9-285k"},
      {"Intel(R) Core(TM) Ultra 5 125U", "intel-core-ultra-5-125u"},
      {"Intel(R) Core(TM) Ultra 3 105U", kNothing},
      {"Intel(R) Core(TM) Ultra 7", kNothing},
      {"Intel(R) Core(TM)2 Duo CPU E8400", kNothing},
      {"Intel(R) Xeon(R) W-2123 CPU", kNothing},
      {"Intel(R) Pentium(R) Silver N5000", kNothing},
      {"AMD Ryzen 7 5800X 8-Core Processor", "amd-ryzen-7-5800x"},
      {"AMD Ryzen 9 7950X3D 16-Core Processor", "amd-ryzen-9-7950x3d"},
      {"AMD Ryzen 7 7840HS w/ Radeon 780M Graphics", "amd-ryzen-7-7840hs"},
      {"AMD Ryzen 5 3600 6-Core Processor", "amd-ryzen-5-3600"},
      {"AMD Ryzen 3 3200G with Radeon Vega Graphics", "amd-ryzen-3-3200g"},
      {"AMD Ryzen 5 PRO 4650U with Radeon Graphics", kNothing},
      {"AMD Ryzen AI 9 HX 370", kNothing},
      {"AMD Ryzen Threadripper 3970X 32-Core Processor", kNothing},
      {"AMD Athlon Silver 3050U with Radeon Graphics", kNothing},
      {"AMD EPYC", kNothing},
      {"Apple M1", "apple-m1"},
      {"Apple M2 Pro", "apple-m2-pro"},
      {"Apple M2Pro", "apple-m2-pro"},
      {"Apple M3 Max", "apple-m3-max"},
      {"Apple M1 Ultra", "apple-m1-ultra"},
      {"Apple M1 Ultra   ", "apple-m1-ultra"},
      {"Apple M6", kNothing},
      {"Apple M10", kNothing},
      {"Apple Silicon", kNothing},
      {"Apple-M1", kNothing},
      {"Apple M2 Pro GPU", kNothing},
      {"Apple M3 Maxi", kNothing},
      {"Snapdragon(R) X Elite - X1E78100 - Qualcomm(R) Oryon(TM) CPU", kNothing},
      {"", kNothing},
      {"Intel Core i7 upgrade from i5-8400", "intel-core-i5-8400"},
      {"Intel Core i5-8400 i7-8700", "intel-core-i7-8700"},
      {"Intel Core i7 (i7-8700)", kNothing},
      {"Intel Core i7-8700K-extra", "intel-core-i7-8700k"},
      {"Intel Core i7\xE2\x80\x91"
       "8700",
       kNothing},  // a non-ASCII hyphen is no separator
      {"Intel Core i7-8700 Ultra", kNothing},
      {"AMD Ryzen-7 5800X", kNothing},
      {"AMD Ryzen 7-5800X", "amd-ryzen-7-5800x"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(cpu_model_family(c.name)), c.family) << c.name;
  EXPECT_EQ(cpu_model_family(std::nullopt), std::nullopt);
}

TEST(GpuModelFamily, NamesNvidiaAndAmdAdapters) {
  const struct {
    const char* description;
    std::uint32_t vendor;
    const char* vendor_word;
    const char* model;
  } cases[] = {
      {"NVIDIA GeForce RTX 4090", 0x10DE, "nvidia", "nvidia-rtx-4090"},
      {"NVIDIA GeForce RTX4090", 0x10DE, "nvidia", "nvidia-rtx-4090"},
      {"NVIDIA GeForce RTX 4070 Ti SUPER", 0x10DE, "nvidia", "nvidia-rtx-4070-ti-super"},
      {"NVIDIA GeForce RTX 3080 Ti Laptop GPU", 0x10DE, "nvidia", "nvidia-rtx-3080-ti-laptop"},
      {"NVIDIA GeForce RTX 4060 Laptop GPU", 0x10DE, "nvidia", "nvidia-rtx-4060-laptop"},
      {"NVIDIA GeForce GTX 1660 SUPER", 0x10DE, "nvidia", "nvidia-gtx-1660-super"},
      {"NVIDIA GeForce GTX 960", 0x10DE, "nvidia", "nvidia-gtx-960"},
      {"NVIDIA Quadro RTX 5000", 0x10DE, "nvidia", "nvidia-rtx-5000"},
      {"NVIDIA GeForce GTX 1050 Ti with Max-Q Design", 0x10DE, "nvidia", kNothing},
      {"NVIDIA GeForce GTX 980M", 0x10DE, "nvidia", kNothing},
      {"NVIDIA RTX A4000", 0x10DE, "nvidia", kNothing},
      {"NVIDIA GeForce GTX 1080 RTX", 0x10DE, "nvidia", kNothing},
      {"NVIDIA GeForce MX450", 0x10DE, "nvidia", kNothing},
      {"NVIDIA GeForce RTX 4090 pineapple", 0x10DE, "nvidia", kNothing},
      {"AMD Radeon RX 7900 XTX", 0x1002, "amd", "amd-rx-7900-xtx"},
      {"AMD Radeon RX 6700 XT", 0x1002, "amd", "amd-rx-6700-xt"},
      {"AMD Radeon RX 7900 GRE", 0x1002, "amd", "amd-rx-7900-gre"},
      {"AMD Radeon RX 580 Series", 0x1002, "amd", kNothing},
      {"AMD Radeon RX 6800M", 0x1002, "amd", kNothing},
      {"Radeon RX Vega 56", 0x1002, "amd", "amd-vega-56"},
      {"AMD Radeon RX Vega 11 Graphics", 0x1002, "amd", "amd-vega-11"},
      {"AMD Radeon RX Vega M GL Graphics", 0x1002, "amd", kNothing},
      {"AMD Radeon(TM) Vega 8 Graphics", 0x1002, "amd", "amd-vega-8"},
      {"AMD Radeon Pro Vega 64", 0x1002, "amd", "amd-vega-64"},
      {"AMD Radeon Vega 08", 0x1002, "amd", "amd-vega-08"},
      {"AMD Radeon Vega 100", 0x1002, "amd", kNothing},
      {"AMD Radeon Vega 8 Mobile Graphics", 0x1002, "amd", kNothing},
      {"AMD Radeon Graphics", 0x1002, "amd", "amd-radeon-graphics"},
      {"AMD Radeon(TM) Graphics", 0x1002, "amd", "amd-radeon-graphics"},
      {"AMD Radeon(TM) 780M Graphics", 0x1002, "amd", "amd-radeon-780m"},
      {"AMD Radeon(TM)780M", 0x1002, "amd", "amd-radeon-780m"},
      {"AMD Radeon 610M", 0x1002, "amd", "amd-radeon-610m"},
      {"AMD Radeon 780 Graphics", 0x1002, "amd", "amd-radeon-780"},
      {"AMD Radeon(TM) 8060S Graphics", 0x1002, "amd", kNothing},
      {"AMD Radeon(TM) R7 Graphics", 0x1002, "amd", kNothing},
      {"AMD Radeon HD 7800 Series", 0x1002, "amd", kNothing},
      {"AMD Radeon Graphics Processor", 0x1002, "amd", kNothing},
      {"AMD FirePro W5100", 0x1002, "amd", kNothing},
      {"AMD Radeon\xE2\x84\xA2 Graphics", 0x1002, "amd", kNothing},
      {"AMD Radeon Graphics ", 0x1002, "amd", kNothing},
      {"AMD Radeon 780M Graphics\xC2\xA0", 0x1002, "amd", "amd-radeon-780m"},
      {"AMD Radeon RX Vega  56", 0x1002, "amd", kNothing},
      {"AMD Radeon RX Vega56", 0x1002, "amd", kNothing},
      {"Qualcomm(R) Adreno(TM) X1-85 GPU", 0x5143, "qualcomm", kNothing},
      {"Remote Display Adapter", 0x1414, "other", kNothing},
      {"", 0x1022, "amd", kNothing},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gpu_vendor_name(c.vendor), c.vendor_word) << c.description;
    EXPECT_EQ(shown(gpu_model_family(ascii_lower(c.description))), c.model) << c.description;
  }
}

TEST(GpuModelFamily, NamesIntelAndAppleAdapters) {
  const struct {
    const char* description;
    const char* model;
  } cases[] = {
      {"Intel(R) UHD Graphics 630", "intel-uhd-630"},
      {"Intel(R) UHD Graphics 770 ", "intel-uhd-770"},
      {"Intel(R) UHD Graphics630", "intel-uhd-630"},
      {"Intel(R) UHD Graphics", "intel-uhd"},
      {"Intel(R) UHD Graphics P630", "intel-uhd"},
      {"Intel(R) UHD Graphics 6300", "intel-uhd"},
      {"Intel(R) UHD 630 Graphics", "intel-uhd"},
      {"Intel(R) UHD Graphics 630\v", "intel-uhd-630"},
      {"Intel(R) Iris(R) Xe Graphics", "intel-iris"},
      {"Intel Iris Xe Graphics", "intel-iris-xe"},
      {"Intel(R) Iris(R) Plus Graphics 655", "intel-iris"},
      {"Intel(R) Arc(TM) A770 Graphics", "intel-arc-a770"},
      {"Intel(R) Arc(TM) B580 Graphics", "intel-arc-b580"},
      {"Intel Arc A750", "intel-arc-a750"},
      {"Intel(R) Arc(TM) A370M Graphics", "intel-arc"},
      {"Intel(R) Arc(TM) A5 Graphics", "intel-arc"},
      {"Intel(R) Arc(TM) Graphics", kNothing},
      {"Intel(R) Arc(TM) 140V GPU (16GB)", kNothing},
      {"Intel(R) Arc(TM) Pro A60 Graphics", kNothing},
      {"Intel(R) HD Graphics 620", kNothing},
      {"Intel(R) Graphics", kNothing},
      {"UHD Graphics 630", kNothing},
      {"Apple M1", "apple-m1"},
      {"Apple M2 Pro", "apple-m2-pro"},
      {"Apple M2Pro", "apple-m2-pro"},
      {"Apple M1 Max GPU", "apple-m1-max"},
      {"Apple M3 Ultra", "apple-m3-ultra"},
      {"Apple M4 GPU", "apple-m4"},
      {"Apple M6", kNothing},
      {"Apple M12", kNothing},
      {"Apple M1 Maximum", kNothing},
      {"Apple M1 GPU Pro", kNothing},
      {"Apple M2 (8-core GPU)", kNothing},
      {"Apple Silicon GPU", kNothing},
      {"Apple-M1", kNothing},
      {"Qualcomm(R) Adreno(TM) X1-85 GPU", kNothing},
      {"Virtual Display Adapter", kNothing},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown(gpu_model_family(ascii_lower(c.description))), c.model) << c.description;
  }
}

TEST(GpuModelNumber, AcceptsOnlyTheSuffixTable) {
  const struct {
    std::string text;
    const char* number;
    const char* suffix;
  } cases[] = {
      {"4090", "4090", ""},
      {"660", "660", ""},
      {"0960", "0960", ""},
      {"4090 - -", "4090", ""},
      {"4090ti", "4090", "-ti"},
      {"4090TI", "4090", "-ti"},
      {"4090 ti", "4090", "-ti"},
      {"4090-ti", "4090", "-ti"},
      {"4090 - ti", "4090", "-ti"},
      {"4090 -ti", "4090", "-ti"},
      {"4090\tti", "4090", "-ti"},
      {"4090 ti super", "4090", "-ti-super"},
      {"4090ti super", "4090", "-ti-super"},
      {"4090-ti super", "4090", "-ti-super"},
      {"4090ti-super", "4090", "-ti-super"},
      {"4090tisuper", "4090", "-ti-super"},
      {"4090 ti  super", "4090", "-ti-super"},
      {"4090 ti-super", kNothing, ""},
      {"3080 ti laptop gpu", "3080", "-ti-laptop"},
      {"3080ti laptop gpu", "3080", "-ti-laptop"},
      {"3080 tilaptop gpu", "3080", "-ti-laptop"},
      {"4090 laptop gpu", "4090", "-laptop"},
      {"4090 laptop", "4090", "-laptop"},
      {"4070 super laptop gpu", "4070", "-super-laptop"},
      {"4070 superlaptop", "4070", "-super-laptop"},
      {"4090 ti super laptop gpu", "4090", "-ti-super-laptop"},
      {"4090ti super laptop", "4090", "-ti-super-laptop"},
      {"4090 tisuperlaptop gpu", "4090", "-ti-super-laptop"},
      {"7900 xtx", "7900", "-xtx"},
      {"7900 gre", "7900", "-gre"},
      {"6700 xt", "6700", "-xt"},
      {"4090 xtx", "4090", "-xtx"},
      {"4090 super gpu", kNothing, ""},
      {"4090 ti gpu", kNothing, ""},
      {"4090 tisuper laptop", kNothing, ""},
      {"4090 ti superlaptop", kNothing, ""},
      {"4090 ti super laptop gpu x", kNothing, ""},
      {"1050 ti with max-q design", kNothing, ""},
      {"4090 mobile", kNothing, ""},
      {"580 series", kNothing, ""},
      {"980m", kNothing, ""},
      {"6800s", kNothing, ""},
      {"4090ti2", kNothing, ""},
      {"12345", kNothing, ""},
      {"20", kNothing, ""},
      {"a4000", kNothing, ""},
      {"", kNothing, ""},
      {" 4090", kNothing, ""},
      {"4090 4080", kNothing, ""},
      {"3060/3070", kNothing, ""},
      {"4090\xC2\xA0ti", kNothing, ""},
      {"4090\vti", kNothing, ""},
  };
  for (const auto& c : cases) {
    const auto model = normalize_gpu_model_number(c.text);
    EXPECT_EQ(model ? model->first : kNothing, c.number) << c.text;
    if (model) {
      EXPECT_EQ(model->second, c.suffix) << c.text;
    }
  }
}

TEST(GpuFacts, ListEachVendorAndModelOnceInAdapterOrder) {
  std::vector<std::string> vendors;
  std::vector<std::string> models;
  collect_gpu_facts({{0x1002, "AMD Radeon(TM) Graphics"},
                     {0x10DE, "NVIDIA GeForce RTX 4060 Laptop GPU"},
                     {0x1022, "Phoenix"},
                     {0x10DE, "NVIDIA GeForce RTX 4060 Laptop GPU"},
                     {0x1414, ""}},
                    vendors, models);
  EXPECT_EQ(vendors, (std::vector<std::string>{"amd", "nvidia", "other"}));
  EXPECT_EQ(models, (std::vector<std::string>{"amd-radeon-graphics", "nvidia-rtx-4060-laptop"}));
}

TEST(DeviceFacts, RoundsMemoryAndCanonicalisesTheLanguage) {
  const struct {
    std::optional<std::uint64_t> bytes;
    std::optional<std::uint32_t> gib;
  } memory[] = {{17'179'869'184u, 16}, {16'642'998'272u, 16}, {16'642'998'271u, 15},
                {536'870'912u, 1},     {536'870'911u, 0},     {std::nullopt, std::nullopt}};
  for (const auto& m : memory) EXPECT_EQ(ram_gb(m.bytes), m.gib);

  const struct {
    const char* name;
    const char* tag;
  } languages[] = {
      {"en-US", "en-US"},           {"EN_us", "en-US"},
      {"zh-hans-cn", "zh-Hans-CN"}, {"es-419", "es-419"},
      {"sr-Latn", "sr-Latn"},       {"fil", "fil"},
      {"qps-ploc", "qps-Ploc"},     {"ca-ES-valencia", kNothing},
      {"en-US-GB", kNothing},       {"en-US-Latn", kNothing},
      {"zh-Hans-Hant", kNothing},   {"en-USA", kNothing},
      {"de-DE-1996-x", kNothing},   {"e", kNothing},
      {"engl", kNothing},           {"en-", kNothing},
      {"en--US", kNothing},         {"", kNothing},
  };
  for (const auto& l : languages) EXPECT_EQ(shown(normalize_language_tag(l.name)), l.tag) << l.name;
}

TEST(DeviceFacts, TheCommandAnswersAllSixFacts) {
  const Json facts = usage_stats_device();
  EXPECT_EQ(facts.size(), 6u);
  EXPECT_EQ(facts["cores"], platform::logical_processor_count());
  EXPECT_GT(facts["cores"].get<std::uint32_t>(), 0u);
  EXPECT_TRUE(facts["ramGb"].is_number_unsigned());
  EXPECT_TRUE(facts["gpuVendors"].is_array());
  EXPECT_TRUE(facts["gpuModels"].is_array());
  EXPECT_TRUE(facts["cpuModel"].is_null() || facts["cpuModel"].is_string());
  EXPECT_TRUE(facts["systemLanguage"].is_null() || facts["systemLanguage"].is_string());
}

class SystemFactsTest : public test::UsageTest {};

TEST_F(SystemFactsTest, ReadsDisplayControllersAndNamesThemFromThePciDatabase) {
  const auto device = [&](const std::string& address, const std::string& device_class,
                          const std::string& vendor, const std::string& id) {
    write(data() / "pci" / address / "class", device_class + "\n");
    write(data() / "pci" / address / "vendor", vendor + "\n");
    write(data() / "pci" / address / "device", id + "\n");
  };
  device("0000:01:00.0", "0x030000", "0x10de", "0x2705");
  device("0000:00:02.0", "0x038000", "0x8086", "0x9a49");
  device("0000:00:1f.3", "0x040300", "0x8086", "0x51c8");  // audio: not a display controller
  device("0000:03:00.0", "0x030000", "0x1234", "0x1111");  // no name in the database
  write(data() / "pci.ids",
        "# comment\n"
        "10de  NVIDIA Corporation\n"
        "\t2705  AD103 [GeForce RTX 4070 Ti SUPER]\n"
        "\t\t1043 8888  Some board\n"
        "8086  Intel Corporation\n"
        "\t51c8  Audio\n"
        "\t9a49  TigerLake-LP GT2 [Iris Xe Graphics]\n"
        "C 03  Display controller\n");
  const auto adapters = platform::graphics_adapters_from(
      data() / "pci", {data() / "missing.ids", data() / "pci.ids"});
  EXPECT_EQ(adapters,
            (std::vector<platform::GraphicsAdapter>{{0x8086, "Intel Iris Xe Graphics"},
                                                    {0x10DE, "NVIDIA GeForce RTX 4070 Ti SUPER"},
                                                    {0x1234, ""}}));
  std::vector<std::string> vendors;
  std::vector<std::string> models;
  collect_gpu_facts(adapters, vendors, models);
  EXPECT_EQ(vendors, (std::vector<std::string>{"intel", "nvidia", "other"}));
  EXPECT_EQ(models, (std::vector<std::string>{"intel-iris-xe", "nvidia-rtx-4070-ti-super"}));
  EXPECT_TRUE(platform::graphics_adapters_from(data() / "none", {}).empty());
}

TEST(SystemFacts, ReadsTheProcessorNameAndTheSystemRelease) {
  EXPECT_EQ(platform::processor_name_from("processor\t: 0\nvendor_id\t: GenuineIntel\n"
                                          "model name\t: Intel(R) Core(TM) i7-10700K CPU\n"
                                          "model name\t: other\n"),
            "Intel(R) Core(TM) i7-10700K CPU");
  EXPECT_EQ(platform::processor_name_from("processor\t: 0\nHardware\t: BCM2835\n"), std::nullopt);
  EXPECT_EQ(platform::processor_name_from("model name\t: \xFF\n"), std::nullopt);
  EXPECT_EQ(platform::os_release_version("NAME=\"Debian\"\nVERSION_ID=\"12\"\n"), "12");
  EXPECT_EQ(platform::os_release_version("VERSION_ID=24.04\n"), "24.04");
  EXPECT_EQ(platform::os_release_version("ID=arch\n"), std::nullopt);
  EXPECT_TRUE(platform::os_facts().architecture.has_value());
}

}  // namespace
}  // namespace lq::usage
