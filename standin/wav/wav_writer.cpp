#include "standin/wav/wav_writer.h"

#include <limits>
#include <utility>

#include "standin/wav/system_reason.h"
#include "standin/wav/wav_format.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace standin {
namespace {

using ChunkId = std::array<char, 4>;

struct WavHeader {
  ChunkId riff = {'R', 'I', 'F', 'F'};
  uint32_t riffBytes = 0;
  ChunkId wave = {'W', 'A', 'V', 'E'};
  ChunkId formatId = {'f', 'm', 't', ' '};
  uint32_t formatBytes = sizeof(WavFormat);
  WavFormat format{};
  ChunkId factId = {'f', 'a', 'c', 't'};
  uint32_t factBytes = sizeof(uint32_t);
  uint32_t frames = 0;
  ChunkId dataId = {'d', 'a', 't', 'a'};
  uint32_t dataBytes = 0;
};
static_assert(sizeof(WavHeader) == 80);

WavHeader MakeHeader(uint32_t rate, uint32_t channels, uint32_t frames) {
  const auto frameBytes = static_cast<uint16_t>(channels * sizeof(float));
  WavHeader header;
  // Every program reads the plain form; only the extensible one can name the speakers.
  header.format = {.tag = channels > 2 ? kExtensibleTag : kFloatTag,
                   .channels = static_cast<uint16_t>(channels),
                   .rate = rate,
                   .bytesPerSecond = rate * frameBytes,
                   .frameBytes = frameBytes,
                   .containerBits = 32,
                   .extensionBytes = sizeof(WavFormat) - offsetof(WavFormat, validBits),
                   .validBits = 32,
                   .channelMask = ChannelMask(channels),
                   .subformatTag = kFloatTag,
                   .subformatRest = kSubformatRest};
  header.frames = frames;
  header.dataBytes = frames * frameBytes;
  header.riffBytes = sizeof header - offsetof(WavHeader, wave) + header.dataBytes;
  return header;
}

#ifdef _WIN32

// While set, the system deletes the file when its last handle closes, also that of a program that was ended.
bool SetDeletion(HANDLE file, bool deleted) {
  FILE_DISPOSITION_INFO disposition{.DeleteFile = deleted};
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

// Nothing if a file of that name exists.
std::FILE* CreateNew(const std::filesystem::path& path, const std::filesystem::path& named) {
  const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS) return nullptr;
    throw FileError(named, "cannot create the file: " + LastSystemReason());
  }
  // At once, before the first byte: from here on, however the program ends, the file goes with it.
  if (!SetDeletion(handle, true)) {
    const std::string reason = LastSystemReason();
    CloseHandle(handle);
    DeleteFileW(path.c_str());
    throw FileError(named, "cannot create the file: " + reason);
  }
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  std::FILE* file = descriptor < 0 ? nullptr : _fdopen(descriptor, "wb");
  if (!file) {
    if (descriptor < 0) CloseHandle(handle);
    if (descriptor >= 0) _close(descriptor);
    throw FileError(named, "cannot create the file: the C library cannot take it");
  }
  return file;
}

// Gives the finished file its name, in place of any file of that name.
bool Keep(std::FILE* file, const std::filesystem::path& from, const std::filesystem::path& to) {
  const bool kept = SetDeletion(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))), false);
  std::fclose(file);
  return kept && MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING);
}

void Discard(std::FILE* file, const std::filesystem::path&) { std::fclose(file); }

#else

std::FILE* CreateNew(const std::filesystem::path& path, const std::filesystem::path& named) {
  const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (descriptor < 0 && errno == EEXIST) return nullptr;
  if (descriptor < 0) throw FileError(named, "cannot create the file: " + LastSystemReason());
  std::FILE* const file = fdopen(descriptor, "wb");
  if (!file) {
    const std::string reason = LastSystemReason();
    close(descriptor);
    unlink(path.c_str());
    throw FileError(named, "cannot create the file: " + reason);
  }
  return file;
}

bool Keep(std::FILE* file, const std::filesystem::path& from, const std::filesystem::path& to) {
  std::fclose(file);
  return std::rename(from.c_str(), to.c_str()) == 0;
}

void Discard(std::FILE* file, const std::filesystem::path& path) {
  std::fclose(file);
  std::remove(path.c_str());
}

#endif

// The names that the unfinished file may take beside the output: OUT.unfinished, OUT.2.unfinished and so on.
constexpr int kUnfinishedNames = 100;

// Whether `unit` goes on with a character: the second of a pair of UTF-16 units, or a later byte of UTF-8.
template <class Unit>
bool Continues(Unit unit) {
  if constexpr (sizeof unit == 2) {
    return (unit & 0xFC00) == 0xDC00;
  } else {
    return (static_cast<unsigned char>(unit) & 0xC0) == 0x80;
  }
}

// Of an output's name that is too long for them, only as much as the folder takes beside the ending.
std::filesystem::path UnfinishedName(const std::filesystem::path& path, int attempt) {
  const std::string ending = (attempt == 1 ? "" : "." + std::to_string(attempt)) + ".unfinished";
  std::filesystem::path::string_type stem = path.filename().native();
  while (!stem.empty() && !WhyTheNameIsTooLong(std::filesystem::path(stem) += ending).empty()) {
    // Whole characters only: back to the first unit of the last one.
    for (bool goesOn = true; goesOn && !stem.empty(); stem.pop_back()) goesOn = Continues(stem.back());
  }
  return path.parent_path() / (std::filesystem::path(stem) += ending);
}

}  // namespace

WavWriter::WavWriter(const std::filesystem::path& path, uint32_t rate, uint32_t channels, uint64_t frames)
    : m_path(path) {
  if (sizeof(WavHeader) + frames * channels * sizeof(float) > std::numeric_limits<uint32_t>::max()) {
    throw FileError(path, "the audio would exceed the 4 GB of a WAV file");
  }
  if (const std::string reason = WhyTheNameCannotBeUsed(path, NameUse::kWrite); !reason.empty()) {
    throw FileError(path, reason);
  }
  for (int attempt = 1; !m_file; ++attempt) {
    if (attempt > kUnfinishedNames)
      throw FileError(path, "cannot create the file: so many unfinished ones are beside it");
    m_unfinishedPath = UnfinishedName(path, attempt);
    m_file = CreateNew(m_unfinishedPath, path);
  }
  const WavHeader header = MakeHeader(rate, channels, static_cast<uint32_t>(frames));
  try {
    WriteBytes(&header, sizeof header);
  } catch (...) {
    // No destructor runs for an object whose constructor throws.
    Discard(std::exchange(m_file, nullptr), m_unfinishedPath);
    throw;
  }
}

WavWriter::~WavWriter() {
  if (m_file) Discard(m_file, m_unfinishedPath);
}

void WavWriter::Write(std::span<const float> samples) { WriteBytes(samples.data(), samples.size_bytes()); }

void WavWriter::WriteBytes(const void* bytes, size_t count) {
  if (std::fwrite(bytes, 1, count, m_file) != count) {
    throw FileError(m_path, "cannot write the file: " + LastSystemReason());
  }
}

void WavWriter::Commit() {
  if (std::fflush(m_file) != 0) throw FileError(m_path, "cannot write the file: " + LastSystemReason());
  std::FILE* const file = std::exchange(m_file, nullptr);
  if (!Keep(file, m_unfinishedPath, m_path)) {
    const std::string reason = LastSystemReason();
    std::error_code gone;
    std::filesystem::remove(m_unfinishedPath, gone);
    throw FileError(m_path, "cannot write the file: " + reason);
  }
}

}  // namespace standin
