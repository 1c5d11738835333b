// The update download beside a plain HTTPS fetch of the same file as the baseline: both fetch an
// installer of the given size from a local HTTPS server; the update download also writes the cache
// part, flushes it, reads it back whole and checks its minisign signature. The two take turns
// round by round and each figure is the median of the rounds.
//   update_download [MiB] [rounds]
#include "updates/update_download.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "https_test_server.h"
#include "median.h"
#include "net/download_helpers.h"
#include "rounds.h"
#include "temp_dir.h"
#include "update_signing.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
  const int rounds = lq::bench::rounds_of(argc > 2 ? std::atoi(argv[2]) : lq::bench::kMinRounds);
  lq::test::TempDir dir("lq-bench-update-");
  lq::test::HttpsTestServer server(dir.path() / "server");
  std::string installer(mib * 1024 * 1024, '\0');
  for (std::size_t i = 0; i < installer.size(); ++i)
    installer[i] = static_cast<char>(i * 131 % 251);
  server.serve_file("setup.exe", installer);
  const lq::test::UpdateSigner signer;
  const lq::UpdateOffer offer{"9.0.0", server.url("/setup.exe"),
                              signer.sign(installer, lq::test::UpdateSigner::comment_for("9.0.0"))};

  std::vector<double> update;
  std::vector<double> baseline;
  try {
    lq::bench::alternate(
        rounds,
        [&](int round) {
          const auto folder = dir.path() / ("updates-" + std::to_string(round));
          lq::DownloadProgress progress(nullptr);
          const auto started = Clock::now();
          lq::download_update_installer(folder, offer, signer.public_key(), progress,
                                        {.ca_file = server.ca_file()}, nullptr);
          update.push_back(seconds_since(started));
          if (std::filesystem::file_size(folder / "installer.exe") != installer.size()) {
            throw std::runtime_error("the update download kept a short installer");
          }
        },
        [&](int) {
          std::size_t received = 0;
          const auto started = Clock::now();
          lq::http_get({.url = offer.url,
                        .ca_file = server.ca_file(),
                        .on_body = [&](std::string_view bytes) {
                          received += bytes.size();
                          return true;
                        }});
          baseline.push_back(seconds_since(started));
          if (received != installer.size()) throw std::runtime_error("short plain fetch");
        });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "update_download: %s\n", e.what());
    return EXIT_FAILURE;
  }
  const double ours = lq::bench::median(update);
  const double plain = lq::bench::median(baseline);
  std::printf(
      "update download of %zu MiB: %.3f s, plain HTTPS fetch: %.3f s, ratio %.2f (medians of %d "
      "alternating rounds)\n",
      mib, ours, plain, ours / plain, rounds);
  return EXIT_SUCCESS;
}
