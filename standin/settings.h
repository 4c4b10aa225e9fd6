// The property keys that configure the object, by name, and the values that each takes.
#pragma once

#include <windows.h>

#include <wtypes.h>

#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

// Whole numbers from `lowest` to `highest`; INT32_MAX stands for no limit.
struct Range {
  int32_t lowest = 0;
  int32_t highest = INT32_MAX;

  bool Holds(int32_t value) const { return value >= lowest && value <= highest; }
  std::string Text() const;  // "0..800", "8", or "0 or more"
};

// Values of a record that mean one thing: an array of them, `repeat` arrays of them, or in an array record,
// `repeat` words of it, all that are left where `repeat` is 0.
struct Field {
  std::string name;  // plural
  Range range;
  std::string unit;  // may be empty
  uint32_t repeat = 1;
  bool mayBeEmpty = false;  // an array of no values, which the object takes as none
};

enum class Layout {
  kInteger,     // one value in `range`
  kBands,       // a band count in `range`, then an array of one value per band for each field
  kOutputMode,  // a mode in `range`, or a record of the mode and the fields: the outputs, the mix matrix
  kArray,       // one array, of a count in `range`, holding the fields in turn
};

// The help text and the program's check both come from the layout, the range and the fields.
struct Setting {
  std::string name;
  PROPERTYKEY key;
  Layout layout = Layout::kInteger;
  Range range;
  std::string unit;  // of an integer: what it means
  std::vector<Field> fields;

  std::string ValuesText() const;
};

const std::vector<Setting>& Settings();

// What an output mode renders, in a few words: "5.1", "headphones with heights". Modes above 15 render
// stereo.
std::string_view OutputModeName(uint32_t mode);

// Null for a name that no setting has.
const Setting* FindSetting(std::string_view name);

// The key of a setting's name, or of a pid of HuxParameterSet in decimal. Throws for anything else.
PROPERTYKEY KeyOf(std::string_view name);

}  // namespace standin
