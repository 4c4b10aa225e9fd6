// Refuses a setting given by name that the object would clamp, change or drop.
#pragma once

#include "standin/program/job.h"

namespace standin {

// Throws a std::runtime_error that names the setting, the value and what it takes. A setting given by pid
// passes, as a registry would hand it over.
void CheckSetting(const Assignment& assignment);

}  // namespace standin
