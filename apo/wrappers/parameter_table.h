// The engine's two tables. All objects of the process share them; they are built on first use.
#pragma once

#include "apo/wrappers/lib_wrapper_base.h"

// One row for each of kScalarParameters.
const ParameterTable& EngineParameterTable();
const SampleRateTable& EngineSampleRateTable();
