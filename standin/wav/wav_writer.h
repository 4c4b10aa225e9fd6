// Streams floats into a WAV file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>

namespace standin {

// Writes beside `path` and takes its place only in Commit, so that a failed run leaves the old file as it
// was. The file beside is a new one, never one that exists, and on Windows the system deletes it if the
// program ends before Commit, however it ends. Every failure is a std::runtime_error whose text names the
// file.
class WavWriter {
 public:
  WavWriter(const std::filesystem::path& path, uint32_t rate, uint32_t channels, uint64_t frames);
  ~WavWriter();

  // Interleaved; `frames` frames in all.
  void Write(std::span<const float> samples);
  void Commit();

 private:
  void WriteBytes(const void* bytes, size_t count);

  std::filesystem::path m_path;
  std::filesystem::path m_unfinishedPath;
  std::FILE* m_file = nullptr;
};

}  // namespace standin
