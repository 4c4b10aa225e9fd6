// One run of the program: a file through the DLL.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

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
};

// Returns the closing line. Throws a std::runtime_error, with the output file untouched, if anything fails or
// the object logs an error; one of audio sharing, which leaves the endpoint's channels whole, is a note.
std::string Render(const Job& job);

}  // namespace standin
