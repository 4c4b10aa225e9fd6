/*
 * Starts a second process and talks to it over two pipes that serve as its standard input and
 * output. Each exchange is one command line out and one answer line back, with Ask blocking until
 * the answer is whole. Reading and writing the block are commands in that same exchange.
 */
#include "tests/host/dll/peer.h"

#include <iterator>
#include <sstream>
#include <stdexcept>

#include "standin/host.h"

namespace test {
namespace {

// Returns the end that the child inherits.
KernelHandle MakePipe(KernelHandle& ours, bool weWrite) {
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, nullptr, 0)) throw std::runtime_error("no pipe");
  ours.reset(weWrite ? writeEnd : readEnd);
  KernelHandle theirs(weWrite ? readEnd : writeEnd);
  // CreatePipe without security attributes makes both ends non-inheritable, so marking this one
  // alone keeps our end out of the child.
  SetHandleInformation(theirs.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  return theirs;
}

}  // namespace

Peer::Peer(const std::wstring& blockName, uint32_t blockBytes) {
  const KernelHandle input = MakePipe(m_commands, true), output = MakePipe(m_answers, false);
  STARTUPINFOW start = {.cb = sizeof start,
                        .dwFlags = STARTF_USESTDHANDLES,
                        .hStdInput = input.get(),
                        .hStdOutput = output.get()};
  const std::filesystem::path program = standin::LibraryPath().replace_filename("shared_memory_peer.exe");
  // CreateProcessW may write into this buffer, so it has to be mutable. The path goes separately,
  // and "peer" only fills argv[0].
  std::wstring commandLine = L"peer " + blockName + L" " + std::to_wstring(blockBytes);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr,
                      nullptr, &start, &process)) {
    throw std::runtime_error("the peer does not start");
  }
  CloseHandle(process.hThread);
  m_process.reset(process.hProcess);
}

Peer::~Peer() { Kill(); }

void Peer::Kill() {
  TerminateProcess(m_process.get(), 1);
  // TerminateProcess returns before the process has ended; the wait makes its end certain for the
  // caller.
  WaitForSingleObject(m_process.get(), INFINITE);
}

std::string Peer::Ask(const std::string& command) {
  const std::string line = command + "\n";
  DWORD count = 0;
  WriteFile(m_commands.get(), line.data(), static_cast<DWORD>(line.size()), &count, nullptr);

  std::string answer;
  // A pipe may deliver a line in pieces. "yes\r\n" comes back as "yes".
  while (!answer.ends_with('\n')) {
    char piece[4096];
    if (!ReadFile(m_answers.get(), piece, sizeof piece, &count, nullptr))
      throw std::runtime_error("the peer is gone");
    answer.append(piece, count);
  }
  return answer.substr(0, answer.find_first_of("\r\n"));
}

std::vector<uint32_t> Peer::ReadWords() {
  std::istringstream words(Ask("read"));
  return {std::istream_iterator<uint32_t>(words), {}};
}

bool Peer::Write(size_t offset, const std::vector<uint8_t>& bytes) {
  std::string command = "write " + std::to_string(offset);
  // Bytes go as decimal numbers: {1, 255} at offset 8 becomes "write 8 1 255".
  for (uint8_t value : bytes) command.append(" ").append(std::to_string(value));
  return Do(command);
}

}  // namespace test
