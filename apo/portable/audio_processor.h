// What the bypass crossfader needs to know of a library wrapper.
#pragma once

#include <cstdint>

#include "platform/realtime.h"

class IAudioProcessor {
 public:
  // Uses the first connection of each side, and sets the output's frame count and flags. May overwrite the
  // samples of a silent input.
  virtual void Process(uint32_t inputCount, APO_CONNECTION_PROPERTY** inputs, uint32_t outputCount,
                       APO_CONNECTION_PROPERTY** outputs, const float* gains) = 0;
  // Frames from an input frame to its processed output, as the processing stands now. The real-time thread.
  virtual uint32_t DelayFrames() const = 0;
  // Forgets all the audio that it holds, so that the next output carries only what comes after, and takes
  // over at once whatever was changed while it rested. The real-time thread, between two calls of Process.
  virtual void ResumeAfresh() = 0;
  // Whether its output follows the input steadily at DelayFrames: no change of its own is fading it out or
  // in, or waiting to. The real-time thread.
  virtual bool Settled() const = 0;

 protected:
  ~IAudioProcessor() = default;
};
