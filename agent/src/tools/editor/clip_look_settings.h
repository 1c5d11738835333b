// The look settings a clip carries, in the order the assistant's tools list them: the first six
// are the ones a group look may set.
#pragma once

#include <string_view>
#include <vector>

namespace lq::agent {

inline const std::vector<std::string_view>& clip_look_setting_names() {
  static const std::vector<std::string_view> names = {
      "positionX",
      "positionY",
      "scale",
      "rotation",
      "opacity",
      "volume",
      "blurStrength",
      "blurX",
      "blurY",
      "blurWidth",
      "blurHeight",
      "brightness",
      "contrast",
      "saturation",
      "temperature",
      "tint",
      "cropLeft",
      "cropRight",
      "cropTop",
      "cropBottom",
      "pan",
      "bass",
      "mid",
      "treble",
      "lowCut",
      "compressorThreshold",
      "compressorRatio",
      "compressorMakeup",
      "noiseThreshold",
      "limiterCeiling",
      "textFontSize",
      "textLetterSpacing",
      "textLineHeight",
      "textOutlineWidth",
      "textShadowIntensity",
      "textBackgroundOpacity",
      "textBackgroundRadius",
      "textBackgroundPaddingX",
      "textBackgroundPaddingY",
  };
  return names;
}

}  // namespace lq::agent
