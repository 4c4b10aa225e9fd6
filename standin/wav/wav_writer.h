// Streams floats into a WAV file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>

namespace standin {

// Writes beside `path` and takes its place only in Commit, so that a failed run leaves the old file as it
// was. Every failure is a std::runtime_error whose text names the file.
class WavWriter {
 public:
  WavWriter(const std::filesystem::path& path, uint32_t rate, uint32_t channels, uint64_t frames);
  ~WavWriter();

  // Interleaved; `frames` frames in all.
  void Write(std::span<const float> samples);
  void Commit();

 private:
  std::filesystem::path m_path;
  std::filesystem::path m_unfinishedPath;
  std::ofstream m_file;
};

}  // namespace standin
