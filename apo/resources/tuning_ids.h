// The ids of the tuning resources. Macros, since the resource compiler reads them too.
#pragma once

#define TUNING_RESOURCE_TYPE 255

#define IDR_TUNING_HEADPHONES 256
#define IDR_TUNING_SPEAKERS_32000 257
#define IDR_TUNING_SPEAKERS_44100 258
#define IDR_TUNING_SPEAKERS_48000 259
