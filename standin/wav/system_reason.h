// The system's own words for why a file cannot be used, for the messages of the reader and the writer, and
// the names that the program refuses before it tries them.
#pragma once

#include <filesystem>
#include <string>

namespace standin {

// In one line, as the system's message tables give it for the error that a call just left.
std::string LastSystemReason();

// Why the system refuses to open `path` for reading, asked again.
std::string WhyItCannotBeRead(const std::filesystem::path& path);

enum class NameUse { kRead, kWrite };

// Why `path` cannot be used as it is given, or nothing if it can: Windows takes some names, such as AUX, for
// devices, and drops the trailing dots and blanks of a name; under Wine, bytes that are not UTF-8 reach the
// program as U+FFFD, and a name that the folder of Linux holds in another spelling is the same file to
// Windows. A name that is too long for a folder, and a folder, are refused too.
std::string WhyTheNameCannotBeUsed(const std::filesystem::path& path, NameUse use);

// Why `name`, one name in a path, is too long for a folder, or nothing if it fits: Windows takes 255 UTF-16
// units, and a folder of Linux, also under Wine, 255 bytes of UTF-8.
std::string WhyTheNameIsTooLong(const std::filesystem::path& name);

}  // namespace standin
