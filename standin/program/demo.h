// A signal that shows where each channel of 5.1 is heard.
#pragma once

#include <filesystem>

namespace standin {

// Eight seconds: two struck notes from each speaker, clockwise from the front left, then a drum in the LFE
// channel under a shaker that goes round the listener.
void WriteDemonstration(const std::filesystem::path& path);

}  // namespace standin
