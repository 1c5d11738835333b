// A flash-and-beep source for sync checks, as a film's clapperboard is one: a window over the
// whole X screen turns white for 100 ms at the moment a 1 kHz beep starts to play on the sound
// server's default output, `count` times, `interval_ms` apart. One loop drives both: it keeps the
// sound stream a few milliseconds ahead of the output and draws the flash when the stream's
// latency says the beep's first sample is being played, so the two happen together by
// construction, on one clock. It prints "ready" once its window is shown, then for each flash
// "flash <n> <error_us>" (how far after the beep's start the X server had the white window), and
// exits when the last beep has played.
#include <X11/Xlib.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <thread>
#include <vector>

namespace {

constexpr std::int64_t kRate = 48000;
constexpr std::int64_t kChunk = kRate / 200;  // 5 ms
constexpr std::int64_t kBeep = kRate / 10;    // 100 ms
constexpr std::int64_t kLead = kRate;         // the first beep a second in

struct FlashWindow {
  Display* display = XOpenDisplay(nullptr);
  Window window = 0;

  FlashWindow(const FlashWindow&) = delete;
  FlashWindow& operator=(const FlashWindow&) = delete;
  FlashWindow() {
    if (display == nullptr) return;
    const int screen = DefaultScreen(display);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(display, screen);
    window =
        XCreateWindow(display, RootWindow(display, screen), 0, 0, DisplayWidth(display, screen),
                      DisplayHeight(display, screen), 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XSelectInput(display, window, ExposureMask);
    XMapRaised(display, window);
    XEvent event;
    do XNextEvent(display, &event);
    while (event.type != Expose);
  }
  ~FlashWindow() {
    if (display != nullptr) XCloseDisplay(display);
  }

  // Fills the window and waits until the server has done it.
  void paint(bool white) {
    const int screen = DefaultScreen(display);
    XSetWindowBackground(display, window,
                         white ? WhitePixel(display, screen) : BlackPixel(display, screen));
    XClearWindow(display, window);
    XSync(display, False);
  }
};

struct Sound {
  pa_simple* stream = nullptr;

  Sound(const Sound&) = delete;
  Sound& operator=(const Sound&) = delete;
  Sound() {
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, kRate, 1};
    // A short buffer, so that the latency the loop reads is a few milliseconds, not seconds.
    constexpr auto kBytes = static_cast<std::uint32_t>(kChunk * 4 * sizeof(float));
    const pa_buffer_attr buffer{static_cast<std::uint32_t>(-1), kBytes, kBytes / 2, kBytes / 4,
                                static_cast<std::uint32_t>(-1)};
    int error = 0;
    stream = pa_simple_new(nullptr, "lq-flash-beep", PA_STREAM_PLAYBACK, nullptr, "beeps", &spec,
                           nullptr, &buffer, &error);
    if (stream == nullptr) std::fprintf(stderr, "sound server: %s\n", pa_strerror(error));
  }
  ~Sound() {
    if (stream == nullptr) return;
    pa_simple_drain(stream, nullptr);
    pa_simple_free(stream);
  }

  bool write(const std::vector<float>& samples) {
    return pa_simple_write(stream, samples.data(), samples.size() * sizeof(float), nullptr) == 0;
  }
  // The sample being played now, of the `written` ones.
  [[nodiscard]] std::int64_t playing(std::int64_t written) const {
    const auto latency = static_cast<std::int64_t>(pa_simple_get_latency(stream, nullptr));
    return written - latency * kRate / 1'000'000;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s count interval_ms\n", argv[0]);
    return 2;
  }
  const long count = std::strtol(argv[1], nullptr, 10);
  const std::int64_t interval = std::strtol(argv[2], nullptr, 10) * kRate / 1000;
  FlashWindow screen;
  Sound sound;
  if (screen.display == nullptr || sound.stream == nullptr) return 1;
  std::puts("ready");
  std::fflush(stdout);

  const auto beepStart = [&](long n) { return kLead + n * interval; };
  const std::int64_t end = beepStart(count - 1) + kBeep + kRate / 5;
  std::vector<float> chunk(kChunk);
  long flashed = 0;  // flashes drawn
  long cleared = 0;  // flashes ended
  for (std::int64_t written = 0; written < end; written += kChunk) {
    for (std::int64_t i = 0; i < kChunk; ++i) {
      const std::int64_t at = written + i;
      const std::int64_t n = at < kLead ? -1 : (at - kLead) / interval;
      const std::int64_t into = at - (n < 0 ? 0 : beepStart(n));
      const bool beeping = n >= 0 && n < count && into < kBeep;
      chunk[i] =
          beeping ? 0.5F * static_cast<float>(std::sin(2 * std::numbers::pi * 1000 * into / kRate))
                  : 0.F;
    }
    if (!sound.write(chunk)) return 1;
    // The flash waits for the beep's first sample to be played (less than a chunk from now).
    const std::int64_t playing = sound.playing(written + kChunk);
    if (flashed < count && beepStart(flashed) - playing < kChunk) {
      const std::int64_t ahead = beepStart(flashed) - playing;
      if (ahead > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(ahead * 1'000'000 / kRate));
      screen.paint(true);
      const std::int64_t late = sound.playing(written + kChunk) - beepStart(flashed);
      std::printf("flash %ld %lld\n", flashed, static_cast<long long>(late * 1'000'000 / kRate));
      std::fflush(stdout);
      ++flashed;
    }
    if (cleared < flashed && playing - beepStart(cleared) >= kBeep) {
      screen.paint(false);
      ++cleared;
    }
  }
  return 0;
}
