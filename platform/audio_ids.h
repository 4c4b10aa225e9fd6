// The ids of the audio engine's processing modes and effect types.
#pragma once

#include <windows.h>

inline constexpr GUID AUDIO_SIGNALPROCESSINGMODE_DEFAULT = {
    0xC18E2F7E, 0x933D, 0x4965, {0xB7, 0xD1, 0x1E, 0xEF, 0x22, 0x8D, 0x2A, 0xF3}};
inline constexpr GUID AUDIO_SIGNALPROCESSINGMODE_RAW = {
    0x9E90EA20, 0xB493, 0x4FD1, {0xA1, 0xA8, 0x7E, 0x13, 0x61, 0xA9, 0x56, 0xCF}};
inline constexpr GUID AUDIO_SIGNALPROCESSINGMODE_COMMUNICATIONS = {
    0x98951333, 0xB9CD, 0x48B1, {0xA0, 0xA3, 0xFF, 0x40, 0x68, 0x2D, 0x73, 0xF7}};
inline constexpr GUID AUDIO_SIGNALPROCESSINGMODE_SPEECH = {
    0xFC1CFC9B, 0xB9D6, 0x4CFA, {0xB5, 0xE0, 0x4B, 0xB2, 0x16, 0x68, 0x78, 0xB2}};
inline constexpr GUID AUDIO_SIGNALPROCESSINGMODE_NOTIFICATION = {
    0x9CF2A70B, 0xF377, 0x403B, {0xBD, 0x6B, 0x36, 0x08, 0x63, 0xE0, 0x35, 0x5C}};
inline constexpr GUID AUDIO_SIGNALPROCESSINGMODE_MEDIA = {
    0x4780004E, 0x7133, 0x41D8, {0x8C, 0x74, 0x66, 0x0D, 0xAD, 0xD2, 0xC0, 0xEE}};
inline constexpr GUID AUDIO_SIGNALPROCESSINGMODE_MOVIE = {
    0xB26FEB0D, 0xEC94, 0x477C, {0x94, 0x94, 0xD1, 0xAB, 0x8E, 0x75, 0x3F, 0x6E}};

// The effect types differ in one byte.
constexpr GUID AudioEffectType(BYTE number) {
  return {0x6F64AD00ul + number, 0x8211, 0x11E2, {0x8C, 0x70, 0x2C, 0x27, 0xD7, 0xF0, 0x01, 0xFA}};
}
inline constexpr GUID AUDIO_EFFECT_TYPE_ACOUSTIC_ECHO_CANCELLATION = AudioEffectType(0xBE);
inline constexpr GUID AUDIO_EFFECT_TYPE_NOISE_SUPPRESSION = AudioEffectType(0xBF);
inline constexpr GUID AUDIO_EFFECT_TYPE_AUTOMATIC_GAIN_CONTROL = AudioEffectType(0xC0);
inline constexpr GUID AUDIO_EFFECT_TYPE_BEAMFORMING = AudioEffectType(0xC1);
inline constexpr GUID AUDIO_EFFECT_TYPE_CONSTANT_TONE_REMOVAL = AudioEffectType(0xC2);
inline constexpr GUID AUDIO_EFFECT_TYPE_EQUALIZER = AudioEffectType(0xC3);
inline constexpr GUID AUDIO_EFFECT_TYPE_LOUDNESS_EQUALIZER = AudioEffectType(0xC4);
inline constexpr GUID AUDIO_EFFECT_TYPE_BASS_BOOST = AudioEffectType(0xC5);
inline constexpr GUID AUDIO_EFFECT_TYPE_VIRTUAL_SURROUND = AudioEffectType(0xC6);
inline constexpr GUID AUDIO_EFFECT_TYPE_VIRTUAL_HEADPHONES = AudioEffectType(0xC7);
inline constexpr GUID AUDIO_EFFECT_TYPE_SPEAKER_FILL = AudioEffectType(0xC8);
inline constexpr GUID AUDIO_EFFECT_TYPE_ROOM_CORRECTION = AudioEffectType(0xC9);
inline constexpr GUID AUDIO_EFFECT_TYPE_BASS_MANAGEMENT = AudioEffectType(0xCA);
inline constexpr GUID AUDIO_EFFECT_TYPE_ENVIRONMENTAL_EFFECTS = AudioEffectType(0xCB);
inline constexpr GUID AUDIO_EFFECT_TYPE_SPEAKER_PROTECTION = AudioEffectType(0xCC);
inline constexpr GUID AUDIO_EFFECT_TYPE_SPEAKER_COMPENSATION = AudioEffectType(0xCD);
inline constexpr GUID AUDIO_EFFECT_TYPE_DYNAMIC_RANGE_COMPRESSION = AudioEffectType(0xCE);
inline constexpr GUID AUDIO_EFFECT_TYPE_FAR_FIELD_BEAMFORMING = AudioEffectType(0xCF);
inline constexpr GUID AUDIO_EFFECT_TYPE_DEEP_NOISE_SUPPRESSION = AudioEffectType(0xD0);
