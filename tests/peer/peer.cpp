// The other process of the shared-memory tests. It knows the blocks only as docs/properties.md describes
// them, takes one command per line on its standard input and answers each with one line.
#include <windows.h>

#include <objbase.h>
#include <sddl.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

namespace {

// The descriptor does not name the user of the tests. But that user owns the objects, and may change it.
template <typename OpenFunction>
HANDLE OpenAsOwner(OpenFunction open, DWORD access, const std::string& name) {
  PSECURITY_DESCRIPTOR everyone = nullptr;
  ConvertStringSecurityDescriptorToSecurityDescriptorA("D:(A;;GA;;;WD)", SDDL_REVISION_1, &everyone, nullptr);
  if (const HANDLE object = open(WRITE_DAC, FALSE, name.c_str())) {
    SetKernelObjectSecurity(object, DACL_SECURITY_INFORMATION, everyone);
    CloseHandle(object);
  }
  LocalFree(everyone);
  return open(access, FALSE, name.c_str());
}

// "0" if the object can be opened, else the error.
template <typename OpenFunction>
std::string TryToOpen(OpenFunction open, DWORD access, const std::string& name) {
  return std::to_string(open(access, FALSE, name.c_str()) ? 0 : GetLastError());
}

// Its handles end with the process.
class Block {
 public:
  Block(const std::string& name, size_t size)
      : m_mappingName("Global\\MAPPING-FILE-" + name),
        m_mutexName("Global\\MAPPING-FILE-MUTEX-" + name),
        m_eventName("Global\\MAPPING-FILE-EVENT-" + name),
        m_size(size) {}
  ~Block() { StopScribbling(); }

  std::string Run(const std::string& command, std::istream& arguments) {
    if (command == "probe") return Probe();
    if (command == "probe-session") return TryToOpen(OpenEventA, EVENT_MODIFY_STATE, SessionEventName(0));
    if (command == "open") return Answer(Open());
    if (command == "hold") return Answer(Lock());
    if (command == "release") return Answer(ReleaseMutex(m_mutex));
    if (command == "announced") return Answer(WaitForSingleObject(m_event, 0) == WAIT_OBJECT_0);
    if (command == "read") return Read();
    if (command == "write") return Answer(Write(arguments));
    if (command == "wake") return Answer(WakeSessions());
    if (command == "scribble") return Answer(StartScribbling());
    if (command == "rest") return Answer(StopScribbling());
    return "unknown command";
  }

 private:
  static std::string Answer(bool yes) { return yes ? "yes" : "no"; }

  // Not with SYNCHRONIZE, which Wine grants to an object's owner whatever the descriptor says.
  std::string Probe() const {
    return TryToOpen(OpenFileMappingA, FILE_MAP_READ, m_mappingName) + " " +
           TryToOpen(OpenMutexA, MUTEX_MODIFY_STATE, m_mutexName) + " " +
           TryToOpen(OpenEventA, EVENT_MODIFY_STATE, m_eventName);
  }

  bool Open() {
    const HANDLE mapping = OpenAsOwner(OpenFileMappingA, FILE_MAP_ALL_ACCESS, m_mappingName);
    m_view = static_cast<uint8_t*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, m_size));
    m_mutex = OpenAsOwner(OpenMutexA, MUTEX_ALL_ACCESS, m_mutexName);
    m_event = OpenAsOwner(OpenEventA, EVENT_ALL_ACCESS, m_eventName);
    return m_view && m_mutex;
  }

  bool Lock() const { return WaitForSingleObject(m_mutex, 30'000) == WAIT_OBJECT_0; }

  // The whole block, as decimal 32-bit words.
  std::string Read() const {
    std::string text;
    if (!Lock()) return text;
    for (size_t offset = 0; offset < m_size; offset += 4) text += std::to_string(Word(offset)) + ' ';
    ReleaseMutex(m_mutex);
    return text;
  }

  // An offset, then bytes; all decimal.
  bool Write(std::istream& arguments) {
    size_t offset = 0;
    if (!(arguments >> offset) || !Lock()) return false;
    for (int value = 0; arguments >> value && offset < m_size;)
      m_view[offset++] = static_cast<uint8_t>(value);
    return ReleaseMutex(m_mutex);
  }

  std::string SessionEventName(uint32_t index) const {
    wchar_t text[39];
    StringFromGUID2(*reinterpret_cast<const GUID*>(m_view + 4 + 16 * index), text, 39);
    return "Global\\" + std::string(text, text + 38);
  }

  // Sets the event of each session in a real-time parameter block's table.
  bool WakeSessions() {
    const uint32_t count = Word(0);
    for (uint32_t i = 0; i < count; ++i) {
      m_sessionEvent = OpenAsOwner(OpenEventA, EVENT_MODIFY_STATE, SessionEventName(i));
      if (!SetEvent(m_sessionEvent)) return false;
    }
    return count > 0;
  }

  // Without the mutex. Half of the words are small, so that they pass for counts and lengths.
  void Scribble() {
    for (size_t offset = 0; offset < m_size; offset += 4)
      Word(offset) = m_random() % 2 ? m_random() : m_random() % 64;
    if (m_sessionEvent) SetEvent(m_sessionEvent);
  }

  bool StartScribbling() {
    Scribble();
    m_scribbling = true;
    m_scribbler = std::thread([this] {
      while (m_scribbling) Scribble();
    });
    return true;
  }

  bool StopScribbling() {
    if (!m_scribbling.exchange(false)) return false;
    m_scribbler.join();
    return true;
  }

  uint32_t& Word(size_t offset) const { return *reinterpret_cast<uint32_t*>(m_view + offset); }

  const std::string m_mappingName, m_mutexName, m_eventName;
  const size_t m_size;
  uint8_t* m_view = nullptr;
  HANDLE m_mutex = nullptr, m_event = nullptr, m_sessionEvent = nullptr;
  std::mt19937 m_random;
  std::atomic<bool> m_scribbling = false;
  std::thread m_scribbler;
};

}  // namespace

// peer BLOCK-NAME BYTES
int main(int argc, char** argv) {
  if (argc != 3) return 2;
  Block block(argv[1], std::stoul(argv[2]));
  for (std::string line, command; std::getline(std::cin, line);) {
    std::istringstream words(line);
    words >> command;
    std::cout << block.Run(command, words) << std::endl;
  }
}
