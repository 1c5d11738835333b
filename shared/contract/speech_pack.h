// What the speech worker and the application agree on about the speech model pack: the pack
// version that the worker names in its ready line and that every receipt records, the protocol
// version of their pipe, and the folder of the models folder that holds the recogniser's files.
// Also what the worker and the tool server agree on about the speech check's detector.
#pragma once

#include <string_view>

namespace lq {

// The recogniser ("pocketsphinx"), its English model, and the Debian release of that model whose
// files the pack table pins.
inline constexpr std::string_view kSpeechPackVersion = "pocketsphinx-en-us-5prealpha-1-15";
inline constexpr int kSpeechWorkerProtocolVersion = 2;
// <models folder>/<this>/<file name> for every file of the pack.
inline constexpr std::string_view kSpeechModelFolder = "pocketsphinx";

// The speech check's detector: WebRTC's voice activity detector of the audio processing library
// release the worker is built with, and the version of the worker's pitch-glide check beside it.
// The speech store records it with every result, so a changed detector checks every clip again.
inline constexpr std::string_view kVoiceActivityDetector = "webrtc-vad-0.3+pitch-glide-1";

}  // namespace lq
