// One run of the program: a file through the DLL.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "standin/wav/wav_format.h"

namespace standin {

struct Assignment {
  std::string name;
  std::vector<int32_t> words;  // one is stored as an integer, several as a blob
};

struct Job {
  std::filesystem::path input;
  std::filesystem::path output;
  bool headphones = false;
  uint32_t outputChannels = 2;
  std::vector<Assignment> assignments;
  uint32_t period = 0;  // frames; 0 stands for 10 ms
  bool showLog = false;
  // Read between periods; once it is set, the rendering stops.
  const std::atomic<bool>* interrupted = nullptr;
};

// Thrown by Render when it stops because `Job::interrupted` was set.
struct Interrupted : std::runtime_error {
  explicit Interrupted(const std::filesystem::path& output)
      : std::runtime_error("interrupted; " + PathText(output) + " is left as it was") {}
};

// Returns the closing line. Throws a std::runtime_error, with the output file untouched, if anything fails or
// the object logs an error; one of audio sharing, which leaves the endpoint's channels whole, is a note. So
// is a data size that the input's header lacks. The input's speakers must be a layout that the object takes.
std::string Render(const Job& job);

}  // namespace standin
