// The property keys that configure the object, by name.
#pragma once

#include <windows.h>

#include <wtypes.h>

#include <string>
#include <string_view>
#include <vector>

namespace standin {

struct Setting {
  std::string name;
  PROPERTYKEY key;
  std::string values;  // range and unit, or the words of a record
};

const std::vector<Setting>& Settings();

// The key of a setting's name, or of a pid of HuxParameterSet in decimal. Throws for anything else.
PROPERTYKEY KeyOf(std::string_view name);

}  // namespace standin
