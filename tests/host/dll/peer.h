// The test's end of the second process, tests/peer/peer.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/com.h"

namespace test {

class Peer {
 public:
  Peer(const std::wstring& blockName, uint32_t blockBytes);
  ~Peer();

  std::string Ask(const std::string& command);
  bool Do(const std::string& command) { return Ask(command) == "yes"; }

  // The whole block.
  std::vector<uint32_t> ReadWords();
  bool Write(size_t offset, const std::vector<uint8_t>& bytes);

  // Ends the process on the spot, whatever it holds.
  void Kill();

 private:
  KernelHandle m_process, m_commands, m_answers;
};

}  // namespace test
