// The speech check's table of sounds, made at run time as small videos: a sentence read by two
// voices (festival's HTS voice and its diphone voice), and sounds that are not talk but rise and
// fall the way talk does (a tone, the same tone with a 4 Hz tremolo, plucked notes four a second,
// pink-noise bursts, strummed chords) or hold nothing at all (digital silence).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "footage_fixtures.h"

namespace lq::test {

struct SpeechCheckCase {
  std::string file;
  std::string label;
  // How long the voice reads, from the first to the last sample of its rendering; 0 for a sound
  // that is not talk.
  double spoken_sec = 0;
};

inline void run_shell(const std::string& command) {
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

inline double sound_seconds(const std::filesystem::path& sound) {
  const std::string command = "soxi -D '" + sound.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return 0;
  char text[64] = {};
  const bool read = std::fgets(text, sizeof text, pipe) != nullptr;
  ::pclose(pipe);
  return read ? std::atof(text) : 0;
}

// Muxes the sound under a tiny test picture as <name>.mp4 in `clips`, one second of quiet before
// and after it.
inline void make_sound_clip(const std::filesystem::path& clips, const std::string& name,
                            const std::filesystem::path& sound, double seconds) {
  make_clip(clips / (name + ".mp4"), "-f lavfi -i testsrc=size=64x36:rate=5:duration=" +
                                         std::to_string(seconds + 2) + " -i '" + sound.string() +
                                         "' -af adelay=1000,apad -c:v libx264 -preset ultrafast "
                                         "-pix_fmt yuv420p -c:a aac -shortest");
}

// Makes the table's clips in `clips`, and their sounds in `dir`, and gives the cases in the order
// the clips are named.
inline std::vector<SpeechCheckCase> make_speech_check_table(const std::filesystem::path& dir,
                                                            const std::filesystem::path& clips) {
  const std::string sentence =
      "We drove up to the lake on the second morning, and I want to tell you what happened "
      "when the weather turned.";
  write_text(dir / "sentence.txt", sentence);
  std::vector<SpeechCheckCase> cases;
  for (const auto& [name, voice] : {std::pair{"a-voice-hts", "voice_cmu_us_slt_arctic_hts"},
                                    std::pair{"b-voice-diphone", "voice_kal_diphone"}}) {
    const std::filesystem::path wav = dir / (std::string(name) + ".wav");
    run_shell("text2wave -eval '(" + std::string(voice) + ")' -o '" + wav.string() + "' '" +
              (dir / "sentence.txt").string() + "'");
    const double seconds = sound_seconds(wav);
    EXPECT_GT(seconds, 3.0) << wav;
    make_sound_clip(clips, name, wav, seconds);
    cases.push_back({std::string(name) + ".mp4", "talking", seconds});
  }

  // Each made by sox at 16 kHz, 8 s long, peaking at -6 dBFS.
  const std::string notes = [] {
    std::string chain;
    for (const char* note : {"E4", "F4", "G4", "A4", "G4", "F4", "E4", "D4"}) {
      chain += std::string(chain.empty() ? "" : " : ") + "synth 0.25 pluck " + note +
               " fade q 0.005 0.25 0.2";
    }
    return chain;
  }();
  const std::string chords =
      "synth 0.5 pluck C3 pluck E3 pluck G3 : synth 0.5 pluck F3 pluck A3 pluck C4 : "
      "synth 0.5 pluck G3 pluck B3 pluck D4 : synth 0.5 pluck A3 pluck C4 pluck E4";
  const std::vector<std::pair<std::string, std::string>> sounds = {
      {"c-tone", "synth 8 sine 220"},
      {"d-tremolo-tone", "synth 8 sine 220 tremolo 4 100"},
      {"e-plucked-notes", notes},
      {"f-pink-noise-bursts", "synth 0.2 pinknoise fade q 0.02 0.2 0.05 pad 0 0.3"},
      {"g-chords", chords},
      {"h-silence", "trim 0 8"},
  };
  for (const auto& [name, effects] : sounds) {
    const std::filesystem::path part = dir / (name + "-part.wav");
    const std::filesystem::path wav = dir / (name + ".wav");
    run_shell("sox -n -r 16000 -c 1 -b 16 '" + part.string() + "' " + effects);
    // Short patterns are repeated up to the 8 s; silence is left at zero.
    run_shell("sox '" + part.string() + "' '" + wav.string() + "' repeat 15 trim 0 8" +
              (name == "h-silence" ? "" : " gain -n -6"));
    make_sound_clip(clips, name, wav, 8);
    cases.push_back({name + ".mp4", "none", 0});
  }
  return cases;
}

}  // namespace lq::test
