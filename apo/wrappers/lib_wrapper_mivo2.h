// Adds the engine's channel layouts, audio sharing and the record-valued property keys to the wrapper.
#pragma once

#include <atomic>
#include <cstdint>

#include "apo/wrappers/lib_wrapper_base.h"

class LibWrapperMivo2 : public LibWrapperBase {
 protected:
  // The engine's setters for records. Each does nothing if an array is missing.
  virtual void SetAudioOptimizerBands(uint32_t count, const uint32_t* frequencies,
                                      const int32_t* const* gains) = 0;
  virtual void SetGraphicEqualizerBands(uint32_t count, const uint32_t* frequencies,
                                        const int32_t* gains) = 0;
  virtual void SetIeqBands(uint32_t count, const uint32_t* frequencies, const int32_t* targets) = 0;
  virtual void SetRegulatorTuning(uint32_t count, const uint32_t* frequencies, const int32_t* low,
                                  const int32_t* high, const uint32_t* isolated) = 0;
  virtual uint32_t GetOutputModeChannelCount(uint32_t mode) const = 0;
  virtual void SetOutputMode(uint32_t mode, const int32_t* matrix) = 0;

  void ProcessAudioBlock(float* outputBlock, float* inputBlock) override;
};
