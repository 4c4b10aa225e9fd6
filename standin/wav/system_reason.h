// The system's own words for why a file cannot be used, for the messages of the reader and the writer.
#pragma once

#include <filesystem>
#include <string>

namespace standin {

// In one line, as the system's message tables give it for the error that a call just left.
std::string LastSystemReason();

// Why the system refuses to open `path` for reading, asked again.
std::string WhyItCannotBeRead(const std::filesystem::path& path);

// Windows drops the trailing dots and blanks of a name, and takes some names, such as AUX, for devices: the
// name that it would use in place of the last one of `path`, or nothing if it uses that one.
std::string NameTakenInstead(const std::filesystem::path& path);

}  // namespace standin
