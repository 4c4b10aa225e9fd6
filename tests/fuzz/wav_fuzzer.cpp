// The WAV reader: it reads a file to its end, or says why not.
#include <sys/mman.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "standin/wav/wav_reader.h"
#include "tests/fuzz/fuzzer.h"

namespace fuzz {

void run(Bytes bytes) {
  static const int kFile = memfd_create("input", 0);
  require(ftruncate(kFile, 0) == 0 && pwrite(kFile, bytes.data(), bytes.size(), 0) == std::ssize(bytes),
          "the input is stored");
  try {
    standin::WavReader reader("/proc/self/fd/" + std::to_string(kFile));
    require(reader.Channels() > 0 && reader.Frames() * reader.Channels() <= bytes.size(),
            "the frames are in the file");
    std::vector<float> period(size_t{7} * reader.Channels());
    for (uint64_t frame = 0; frame <= reader.Frames(); frame += 7) reader.Read(period);
  } catch (const std::runtime_error&) {
    // The reader's way to refuse a file.
  }
}

}  // namespace fuzz
