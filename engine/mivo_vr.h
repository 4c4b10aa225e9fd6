/* The public interface of the signal-processing engine. Valid as C and as C++.
 *
 * The engine allocates nothing, holds no text and never blocks while processing. A caller:
 *   1. asks mivo_vr_query_memory and mivo_vr_query_scratch, and provides two blocks of those sizes,
 *      at any address and with any content;
 *   2. calls mivo_vr_init, then mivo_vr_output_mode_set and any other setters;
 *   3. per call of audio, on its real-time thread, calls mivo_vr_prepare and, if that returned the
 *      channel count it expects, mivo_vr_process;
 *   4. calls mivo_vr_close once no other call is running.
 *
 * Threads: prepare and process run on one thread, one call at a time. Every setter and getter may run on
 * any other thread meanwhile. They wait for the engine's lock; prepare only tries it, and puts all that
 * was set into effect when it gets it. Setters clamp silently to the range given with each.
 *
 * Units: "db16" is an integer in 1/16 dB. "Qn" is an integer with 1.0 = 2^n. A switch is on when non-zero.
 *
 * Channel order: left, right, centre, LFE, the surround pair, the back pair, the height pair.
 */
#ifndef MIVO_VR_H
#define MIVO_VR_H

#include <assert.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Records ---- */

typedef struct mivo_vr_state_s mivo_vr_state_s;

/* What the renderers know of the head and the room; see mivo_tuning_configurator_load. */
typedef struct delay_bank_tuning_s delay_bank_tuning_s;
typedef struct source_renderer_tuning_s source_renderer_tuning_s;

typedef struct mivo_vr_init_info_s {
  uint32_t sample_rate;            /* 32000, 44100, 48000, 88200, 96000, 176400 or 192000 Hz */
  uint32_t content_classifier_off; /* non-zero leaves the content classifier out */
  uint32_t harmonic_bass_on;       /* builds the harmonic bass generator, which adds four blocks of delay */
  /* 0 (and any value above 2): every module. 1: no regulator, graphic equalizer, bass enhancer or audio
   * optimizer. 2: as 1, and no renderer or virtualizer. */
  uint32_t path_mode;
  uint32_t max_objects;    /* up to MIVO_VR_MAX_OBJECTS; 0: channel input only */
  uint32_t extra_channels; /* objects that a channel map may lead around the renderers */
  /* Both or neither; they must outlive the engine. Output modes 8, 9, 12, 13 and 15 need them. */
  const delay_bank_tuning_s* delay_bank_tuning;
  const source_renderer_tuning_s* source_renderer_tuning;
  uint32_t extended_bed; /* allows output mode 15, in place of modes 10 to 13 */
} mivo_vr_init_info_s;

typedef enum mivo_vr_output_mode_e {
  MIVO_VR_MODE_MONO = 0,
  MIVO_VR_MODE_STEREO = 1, /* the default */
  MIVO_VR_MODE_STEREO_MATRIX_ENCODED = 2,
  MIVO_VR_MODE_5_1 = 3,
  MIVO_VR_MODE_5_1_MATRIX_ENCODED = 4,
  MIVO_VR_MODE_7_1 = 5,
  MIVO_VR_MODE_5_1_2 = 6,
  MIVO_VR_MODE_7_1_2 = 7,
  MIVO_VR_MODE_HEADPHONES = 8,               /* 2 channels */
  MIVO_VR_MODE_HEADPHONES_HEIGHTS = 9,       /* 2 channels */
  MIVO_VR_MODE_SPEAKER_PAIRS = 10,           /* 6 channels: front and surround pairs, each virtualized */
  MIVO_VR_MODE_SPEAKER_PAIRS_HEIGHTS = 11,   /* 8 channels */
  MIVO_VR_MODE_STEREO_SPEAKERS = 12,         /* 2 channels, crosstalk cancelled */
  MIVO_VR_MODE_STEREO_SPEAKERS_HEIGHTS = 13, /* 2 channels */
  MIVO_VR_MODE_ADVANCED_SPEAKERS = 15        /* 12 channels, which a custom matrix must fold */
} mivo_vr_output_mode_e;

/* Any other code is read as silence and is not written. */
typedef enum mivo_vr_sample_format_e {
  MIVO_VR_FORMAT_BYTE = 1,     /* not converted */
  MIVO_VR_FORMAT_NONE = 2,     /* not converted */
  MIVO_VR_FORMAT_INTERNAL = 3, /* 32-bit float */
  MIVO_VR_FORMAT_INT16 = 4,
  MIVO_VR_FORMAT_LONG = 5, /* 32-bit integer */
  MIVO_VR_FORMAT_INT32 = 6,
  MIVO_VR_FORMAT_FLOAT = 7,
  MIVO_VR_FORMAT_DOUBLE = 8 /* output only */
} mivo_vr_sample_format_e;

typedef struct mivo_vr_pcm_buffer_s {
  uint32_t channels;
  uint64_t stride; /* samples from one frame to the next: 1 if planar, the channel count if interleaved */
  uint32_t format; /* a mivo_vr_sample_format_e */
  void** data;     /* the first sample of each channel */
} mivo_vr_pcm_buffer_s;

/* How strongly the content calls for each module, in Q31. -1 in any word: no values are given. */
typedef struct mivo_vr_content_steering_s {
  int32_t volume_leveler;
  int32_t ieq;
  int32_t dialog_enhancer;
  int32_t surround_compressor;
  int32_t virtualizer;
} mivo_vr_content_steering_s;

typedef struct mivo_vr_drc_point_s {
  int32_t level; /* dB from the reference level */
  int32_t gain;  /* dB */
} mivo_vr_drc_point_s;

/* A compression curve that comes with the content. While the volume leveler is on, it takes the place of the
 * leveler's curves and input target. The gain is 0 in the dead zone, runs in straight lines through up to
 * two points on either side, the nearer one first, and stays constant beyond the last. */
typedef struct mivo_vr_drc_metadata_s {
  int32_t reference_level; /* dB, -31..-7 */
  int32_t boost_count;
  mivo_vr_drc_point_s boost_points[2];
  int32_t dead_zone_low; /* dB from the reference level */
  int32_t dead_zone_high;
  int32_t cut_count;
  mivo_vr_drc_point_s cut_points[2];
  /* 0..10239, a unit being 2.08 ms of time constant. The fast times serve changes of more than 12 dB. */
  int32_t attack_time;
  int32_t release_time;
  int32_t fast_attack_time;
  uint32_t fast_release_time;
} mivo_vr_drc_metadata_s;

/* The input elements that go around the renderers and are mixed back afterwards: a stereo pair, or in
 * channel-map mode 2 one element per output. A map is ignored if it has another count, more than
 * extra_channels, an element twice or one that the input lacks. */
typedef struct mivo_vr_channel_map_s {
  const uint32_t* elements;
  uint32_t count;
} mivo_vr_channel_map_s;

/* ---- Object metadata ----
 *
 * A frame describes the input channels of one call, in their order, as "elements": first the channels that
 * its speaker masks name, then the speakers of its layout family, then its objects. Input that does not
 * have as many channels as the frame has elements is not rendered. A frame stays in force until a later one
 * takes over, for at most 24576 samples. Reserved fields are not read. */

enum {
  MIVO_VR_MAX_OBJECTS = 159,
  MIVO_VR_MAX_UPDATE_POINTS = 8,
  MIVO_VR_MAX_SPEAKER_MASKS = 9,
  MIVO_VR_MIX_ENTRIES = 9
};

/* The floor speakers that an object may sound from. */
typedef enum mivo_vr_zone_e {
  MIVO_VR_ZONE_ALL = 0, /* and any value above 6 */
  MIVO_VR_ZONE_NO_BACK = 1,
  MIVO_VR_ZONE_NO_SIDES = 2,
  MIVO_VR_ZONE_CENTRE_AND_BACK = 3,
  MIVO_VR_ZONE_FRONT = 4,
  MIVO_VR_ZONE_SURROUND = 5,
  MIVO_VR_ZONE_STAGE = 6 /* front and wide speakers, and of the heights only those in front */
} mivo_vr_zone_e;

/* One element at one update point. Channels and layout speakers use only `inactive` and `gain`. */
typedef struct metadata_element_record {
  uint8_t inactive; /* non-zero mutes the element from this point on */
  uint8_t reserved_1;
  int16_t gain;       /* Q12 */
  int16_t size_gain;  /* of an object with size; carried along, not applied */
  int16_t x, y, z;    /* Q15, 0..32767: left to right, front to back, ear level to ceiling */
  uint8_t zone;       /* a mivo_vr_zone_e */
  uint8_t has_height; /* 0: z counts as 0 */
  uint8_t size_mode;  /* 0: a point; 1: size[0] on every axis; above: three sizes */
  uint8_t reserved_15;
  uint16_t size[3]; /* Q15; an object with size is rendered at its centre */
  uint8_t reserved_22[5];
  uint8_t snap;   /* 1: a point, which a speaker within a fifth of the room plays alone */
  uint8_t spread; /* non-zero: a point, widened by this much to either side, Q15 */
  uint8_t reserved_29;
} metadata_element_record;

typedef struct metadata_object_entry {
  const metadata_element_record* records; /* one per update point */
  uint32_t user_words[2];                 /* the producer's own */
} metadata_object_entry;

typedef struct metadata_update_point {
  uint16_t offset;      /* from the frame's base offset, in units of 32 samples */
  uint16_t ramp_length; /* the samples over which the new values are reached */
} metadata_update_point;

/* Trims and room shape of one speaker layout; {16, 16, 16} and {0, 0} are neutral. Carried along, not
 * applied. */
typedef struct metadata_mix_entry {
  uint8_t codes[3];
  int8_t balances[2];
} metadata_mix_entry;

typedef struct metadata_mix_record {
  /* How a bed without back speakers plays the back of the room. 2: each corner leans into both surrounds.
   * 3: each corner goes to its own surround. Any other value: the surrounds stand in the corners. */
  int16_t mode;
  const uint8_t* entry_absent; /* one switch per entry */
  metadata_mix_entry entries[MIVO_VR_MIX_ENTRIES];
  const uint8_t* object_entries; /* per object: 0, or an entry that exempts it from level shaping */
} metadata_mix_record;

/* How the binaural renderer treats each element at each update point. */
typedef struct metadata_mode_record {
  /* Two bytes per object, two bits per point from the lowest up: 0 panned, 1 to 3 filtered with that
   * parameter set. 3 without this record. */
  const uint8_t* modes;
  const uint8_t* head_locked; /* one byte per object, one bit per point: it turns with the head */
} metadata_mode_record;

/* Where a height pair goes in a bed that lacks it. */
typedef struct metadata_height_downmix {
  uint8_t to_front, to_side, to_back;
  uint8_t to_front_without_backs, to_side_without_backs;
} metadata_height_downmix;

/* The levels at which channels that the bed lacks join their neighbours. Codes 0 to 8 stand for +3, +1.5, 0,
 * -1.5, -3, -4.5, -6, -9 and -12 dB, and any other for silence. */
typedef struct metadata_downmix_record {
  uint8_t in_use; /* 0: such channels are panned like objects */
  uint8_t centre_to_front;
  uint8_t reserved_2;
  uint8_t side_to_front;
  uint8_t reserved_4;
  uint8_t lfe_to_front; /* codes 0 to 31: from +5.5 dB down in steps of 1 dB */
  uint8_t reserved_6;
  uint8_t wide_to_front;
  uint8_t back_to_side;
  metadata_height_downmix top_middle, top_back, top_front;
  uint8_t top_to_top_middle;
  uint8_t reserved_25[7];
} metadata_downmix_record;

/* Prepare refuses a frame with a count out of range, with more elements than `object_count`, or with a null
 * pointer in a record that is flagged as present. The frame and its records must stay as they are until
 * process returns. */
typedef struct side_metadata_frame_s {
  uint32_t object_count;         /* entries in each per-object array, 1..max_objects */
  uint16_t positioned_objects;   /* the elements that are objects */
  uint8_t downmix_to_neighbours; /* a switch: a downmixed channel keeps its level but follows its position */
  uint8_t reserved_7;

  /* Each set bit, from bit 0 up, is a channel: left, right, centre, LFE, then the side, back, top front,
   * top middle, top back and wide pairs, and a second LFE at bit 16. */
  uint32_t speaker_mask_count;
  uint32_t speaker_masks[MIVO_VR_MAX_SPEAKER_MASKS];
  uint32_t layout_family; /* 0: none; 1 to 6: rings of 4, 8, 10, 14, 15 or 30 speakers in all */

  uint16_t base_offset;        /* samples from the start of the call, on top of prepare's metadata_offset */
  uint16_t update_point_count; /* at least 1 */
  metadata_update_point update_points[MIVO_VR_MAX_UPDATE_POINTS];
  uint32_t update_unit; /* 32 */
  uint32_t reserved_92;

  const metadata_object_entry* objects;
  const metadata_mix_record* mix;
  const metadata_mode_record* element_modes;
  const uint8_t* user_bytes; /* eight per object, the producer's own */
  const metadata_downmix_record* downmix;

  /* A pointer above is read only if its switch is on. Without `objects` every gain is 0. */
  uint32_t reserved_136[3];
  uint32_t has_objects, reserved_152;
  uint32_t has_mix, reserved_160;
  uint32_t has_element_modes, reserved_168;
  uint32_t has_user_bytes, reserved_176[3];
  uint32_t has_downmix;

  uint32_t max_objects, max_update_points; /* the engine fills them in its own copies */
} side_metadata_frame_s;

/* Producers build these records byte by byte. */
#define MIVO_VR_PIN(record, field, offset) static_assert(offsetof(record, field) == (offset), #field " moved")
static_assert(sizeof(metadata_element_record) == 30 && sizeof(metadata_object_entry) == 16 &&
                  sizeof(metadata_downmix_record) == 32 && sizeof(side_metadata_frame_s) == 200,
              "a record changed its size");
MIVO_VR_PIN(metadata_element_record, gain, 2);
MIVO_VR_PIN(metadata_element_record, x, 6);
MIVO_VR_PIN(metadata_element_record, zone, 12);
MIVO_VR_PIN(metadata_element_record, size_mode, 14);
MIVO_VR_PIN(metadata_element_record, size, 16);
MIVO_VR_PIN(metadata_element_record, snap, 27);
MIVO_VR_PIN(metadata_element_record, spread, 28);
MIVO_VR_PIN(metadata_mix_record, entries, 16);
MIVO_VR_PIN(metadata_mix_record, object_entries, 64);
MIVO_VR_PIN(metadata_downmix_record, lfe_to_front, 5);
MIVO_VR_PIN(metadata_downmix_record, top_middle, 9);
MIVO_VR_PIN(metadata_downmix_record, top_to_top_middle, 24);
MIVO_VR_PIN(side_metadata_frame_s, positioned_objects, 4);
MIVO_VR_PIN(side_metadata_frame_s, downmix_to_neighbours, 6);
MIVO_VR_PIN(side_metadata_frame_s, speaker_masks, 12);
MIVO_VR_PIN(side_metadata_frame_s, layout_family, 48);
MIVO_VR_PIN(side_metadata_frame_s, base_offset, 52);
MIVO_VR_PIN(side_metadata_frame_s, update_points, 56);
MIVO_VR_PIN(side_metadata_frame_s, update_unit, 88);
MIVO_VR_PIN(side_metadata_frame_s, objects, 96);
MIVO_VR_PIN(side_metadata_frame_s, downmix, 128);
MIVO_VR_PIN(side_metadata_frame_s, has_objects, 148);
MIVO_VR_PIN(side_metadata_frame_s, has_mix, 156);
MIVO_VR_PIN(side_metadata_frame_s, has_element_modes, 164);
MIVO_VR_PIN(side_metadata_frame_s, has_user_bytes, 172);
MIVO_VR_PIN(side_metadata_frame_s, has_downmix, 188);
MIVO_VR_PIN(side_metadata_frame_s, max_objects, 192);
#undef MIVO_VR_PIN

/* ---- Lifecycle ---- */

/* The bytes of the persistent and of the scratch block; 0 for an unsupported configuration. Any thread. */
uint64_t mivo_vr_query_memory(const mivo_vr_init_info_s* info);
uint64_t mivo_vr_query_scratch(const mivo_vr_init_info_s* info);

/* Lays the engine out in `persistent` with every setting at its default. Returns null, having written
 * nothing, for an unsupported configuration. */
mivo_vr_state_s* mivo_vr_init(const mivo_vr_init_info_s* info, void* persistent);

/* Readies one call of mivo_vr_process and returns the channels that it will write, or 0 to refuse.
 *
 * frames            the call's length in units of 256 frames: 1 to 8 blocks, a block being 256 frames up
 *                   to 48 kHz, 512 up to 96 kHz and 1024 above
 * input             1, 2, 6, 8 or 10 channels, or up to max_objects objects. Its pointer array and its
 *                   samples must stay valid until process returns
 * object_metadata   null for channel input. Objects are served up to 48 kHz
 * metadata_offset   the metadata's delay, 0..2048 samples
 * steering          null, or values that replace the content classifier's
 * downmix_levels    null, or half the centre gain and half the surround gain of a stereo fold, Q15
 * head_orientation  null, or yaw, pitch and roll in 1/128 degree; valid until process returns
 * height_layout     non-zero when the last two of eight input channels are heights
 * drc_metadata      null, or the content's compression curve
 * channel_map       null, or the objects that go around the renderers
 * trim              the objects' gain in modes 8, 9, 12, 13 and 15: half dB, -30..30
 *
 * It also refuses an output mode whose renderer was not built, mode 15 without a custom matrix, and
 * modes 10 to 13 with the extended bed. */
uint32_t mivo_vr_prepare(mivo_vr_state_s* state, uint32_t frames, const mivo_vr_pcm_buffer_s* input,
                         const side_metadata_frame_s* object_metadata, uint32_t metadata_offset,
                         const mivo_vr_content_steering_s* steering, const int32_t* downmix_levels,
                         const int32_t* head_orientation, uint32_t height_layout,
                         const mivo_vr_drc_metadata_s* drc_metadata, const mivo_vr_channel_map_s* channel_map,
                         int32_t trim);

/* Processes what the last prepare accepted. The output lags by two blocks and stays within full scale.
 * Returns the steering values of the last block. Nothing in `scratch` has to survive between calls. */
mivo_vr_content_steering_s mivo_vr_process(mivo_vr_state_s* state, const mivo_vr_pcm_buffer_s* output,
                                           void* scratch);

/* Clears the input filterbanks' history before the next call of audio is processed. Any thread. */
void mivo_vr_reset(mivo_vr_state_s* state);

/* Forgets all the audio that the engine holds before the next call of audio is processed: the filterbanks,
 * the renderers' rooms and filters, the harmonic bass delay, the leveler and the limiter start afresh, while
 * every setting stays. The output then holds only what comes after, and since the histories start from
 * silence, the input of the first block is faded in over its length, so that audio that plays on does not
 * enter them as a click. Any thread. */
void mivo_vr_restart(mivo_vr_state_s* state);

/* While `hold` is non-zero, prepare puts nothing that was set into effect; what is set meanwhile waits and
 * takes effect together with the first prepare after the hold ends. A caller can so fade its output out
 * before a change that would be heard as a step. Any thread. */
void mivo_vr_commit_hold(mivo_vr_state_s* state, uint32_t hold);

/* Afterwards both blocks are the caller's again. */
void mivo_vr_close(mivo_vr_state_s* state);

/* ---- Output mode ---- */

/* Mode 14 and modes above 15 mean stereo; path mode 2 replaces each virtualizer by its plain layout.
 * `matrix`, if not null, mixes the mode's channels into `outputs` (at most 10, else it is ignored): one
 * row per channel of the mode, one Q14 gain (0..16384) per output. */
void mivo_vr_output_mode_set(mivo_vr_state_s* state, uint32_t mode, uint32_t outputs, const int32_t* matrix);

/* The channels of a mode before any custom matrix. Any thread. */
uint32_t mivo_vr_output_channel_count_get(uint32_t mode);

/* The channels that prepare would accept for this mode and matrix, as mivo_vr_output_mode_set takes them, or
 * 0 if it would refuse the mode. Any thread. */
uint32_t mivo_vr_output_mode_channels_get(const mivo_vr_state_s* state, uint32_t mode, uint32_t outputs,
                                          const int32_t* matrix);

/* ---- Gains, all db16 ---- */

/* Gain that was applied before the engine, and that will be applied after it: -2080..480, default 0.
 * The engine applies neither; its level-dependent modules allow for them. */
void mivo_vr_pregain_set(mivo_vr_state_s* state, int32_t gain);
void mivo_vr_postgain_set(mivo_vr_state_s* state, int32_t gain);
/* Gain that the engine applies: -2080..480, default 0. */
void mivo_vr_system_gain_set(mivo_vr_state_s* state, int32_t gain);
/* Further gain, 0..192 each and 192 together. Calibration always (default 0), volmax while the volume
 * leveler is on (default 144). */
void mivo_vr_calibration_boost_set(mivo_vr_state_s* state, int32_t boost);
void mivo_vr_volmax_boost_set(mivo_vr_state_s* state, int32_t boost);

/* ---- Volume leveler, volume modeler and ieq ---- */

/* The leveler is off by default; the other two switches are on. Without DRC it applies its slow gain alone,
 * the same in every band. Without the compressor it cuts no further than about to the input target, unless
 * that lies above the output target. */
void mivo_vr_volume_leveler_enable_set(mivo_vr_state_s* state, int32_t enable);
void mivo_vr_volume_leveler_compressor_enable_set(mivo_vr_state_s* state, int32_t enable);
void mivo_vr_volume_leveler_drc_enable_set(mivo_vr_state_s* state, int32_t enable);
/* 0..10, default 7. */
void mivo_vr_volume_leveler_amount_set(mivo_vr_state_s* state, int32_t amount);
/* The expected and the wanted loudness: db16, -640..0, default -320. */
void mivo_vr_volume_leveler_in_target_set(mivo_vr_state_s* state, int32_t target);
void mivo_vr_volume_leveler_out_target_set(mivo_vr_state_s* state, int32_t target);

/* Keeps the perceived tone as the volume changes. Off by default. */
void mivo_vr_volume_modeler_enable_set(mivo_vr_state_s* state, int32_t enable);
/* db16, -320..320, default 0. */
void mivo_vr_volume_modeler_calibration_set(mivo_vr_state_s* state, int32_t calibration);

/* Moves the spectrum toward a target curve. Off by default. */
void mivo_vr_ieq_enable_set(mivo_vr_state_s* state, int32_t enable);
/* 0..16, default 10. */
void mivo_vr_ieq_amount_set(mivo_vr_state_s* state, int32_t amount);
/* Targets in db16, -480..480. Here and in every band record: 1 to 20 bands, whose frequencies (Hz, clamped
 * to 20..20000) rise strictly; any other record is refused and the last one stays. */
void mivo_vr_ieq_bands_set(mivo_vr_state_s* state, uint32_t count, const uint32_t* frequencies,
                           const int32_t* targets);

/* ---- Dialog and surround ---- */

/* Off by default. */
void mivo_vr_dialog_enhancer_enable_set(mivo_vr_state_s* state, int32_t enable);
/* How far speech is raised, and how far the other channels (of stereo: the side signal) are lowered while it
 * lasts: 0..16, default 0. Any ducking brings the weakest boost with it. */
void mivo_vr_dialog_enhancer_amount_set(mivo_vr_state_s* state, int32_t amount);
void mivo_vr_dialog_enhancer_ducking_set(mivo_vr_state_s* state, int32_t ducking);

/* The upmixer. On by default. */
void mivo_vr_surround_decoder_enable_set(mivo_vr_state_s* state, int32_t enable);
/* The most that quiet surrounds are raised in modes 10 and 11: db16, 0..96, default 96. */
void mivo_vr_surround_boost_set(mivo_vr_state_s* state, int32_t boost);
/* An elevation cue on the height pair: 0 none (the default, and any value above 2), 1 strong, 2 mild. */
void mivo_vr_height_filter_mode_set(mivo_vr_state_s* state, uint32_t mode);

/* ---- Content steering: switches that let the classifier steer a module, all off by default ---- */

void mivo_vr_mi_ieq_steering_enable_set(mivo_vr_state_s* state, int32_t enable);
void mivo_vr_mi_qv_leveler_steering_enable_set(mivo_vr_state_s* state, int32_t enable);
void mivo_vr_mi_dialog_enhancer_steering_enable_set(mivo_vr_state_s* state, int32_t enable);
void mivo_vr_mi_surround_compressor_steering_enable_set(mivo_vr_state_s* state, int32_t enable);
void mivo_vr_mi_virtualizer_steering_enable_set(mivo_vr_state_s* state, int32_t enable);

/* ---- Speaker virtualizers ---- */

/* Half the angle between the speakers of a pair: degrees, 1..30, default 5. Modes 10 and 11 use each for
 * its pair, unless they follow the eyes. Modes 12 and 13 use the front angle, in eight steps from 6 up. */
void mivo_vr_virtualizer_front_speaker_angle_set(mivo_vr_state_s* state, uint32_t degrees);
void mivo_vr_virtualizer_surround_speaker_angle_set(mivo_vr_state_s* state, uint32_t degrees);
void mivo_vr_virtualizer_height_speaker_angle_set(mivo_vr_state_s* state, uint32_t degrees);

/* Modes 10 and 11 follow the listener's eyes. Off by default. */
void mivo_vr_eyes_tracking_enable_set(mivo_vr_state_s* state, int32_t enable);
/* Up to six values, -999..999: left eye x, y, z, right eye x, y, z. Only x counts: cm, positive toward the
 * left speaker. A left x of -999 means no position, and the last one holds. */
void mivo_vr_eyes_coordinates_set(mivo_vr_state_s* state, uint32_t count, const int32_t* values);

/* The first bin whose crosstalk is cancelled in modes 12, 13 and 15: 0..76, default 6 (330 Hz at 48 kHz).
 * Bass extraction raises it to its cutoff. */
void mivo_vr_advanced_speaker_virtualizer_start_bin_set(mivo_vr_state_s* state, uint32_t bin);
/* Eight words, or null for the defaults (103, 32568, 6698, 5090, 1, 1, 1, 1): a count (4..256), three Q15
 * shares of it (820..32767), a switch, and the rendering modes (0..3) of the front pair, the centre and
 * the other channels. */
void mivo_vr_advanced_speaker_virtualizer_rendering_config_set(mivo_vr_state_s* state, const int32_t* config);

/* Speaker optimisation in mode 15. The amount scales the gains that make up for the listener's distance,
 * not the crosstalk filters: 0..8, default 4. */
void mivo_vr_dynamic_speaker_optimization_amount_set(mivo_vr_state_s* state, uint32_t amount);
/* The spacing of outputs 0 and 1 and, with exactly four outputs, of 2 and 3: mm, 50..1000, default 160. */
void mivo_dynamic_speaker_optimization_speaker_interval_set(mivo_vr_state_s* state, uint32_t count,
                                                            const int32_t* intervals);
/* cm, 40..400, default 80. Beyond 80 the level rises, by 9 dB at 300 and amount 8. The crosstalk filters
 * are designed for speakers at half this distance. */
void mivo_vr_listener_z_distance_set(mivo_vr_state_s* state, int32_t distance);

/* ---- Bass ---- */

/* A low shelf, in path mode 0. Off by default. */
void mivo_vr_bass_enhancer_enable_set(mivo_vr_state_s* state, int32_t enable);
/* db16, 0..384, default 192. */
void mivo_vr_bass_enhancer_boost_set(mivo_vr_state_s* state, int32_t boost);
/* Hz, 20..2000, default 200. */
void mivo_vr_bass_enhancer_cutoff_frequency_set(mivo_vr_state_s* state, uint32_t hz);
/* The slope's width in 1/16 octave, 2..64, default 16. */
void mivo_vr_bass_enhancer_width_set(mivo_vr_state_s* state, int32_t width);

/* Moves the bass of every channel into the LFE. Off by default. */
void mivo_vr_bass_extraction_enable_set(mivo_vr_state_s* state, int32_t enable);
/* Hz, 45..500, default 200. */
void mivo_vr_bass_extraction_cutoff_frequency_set(mivo_vr_state_s* state, uint32_t hz);

/* Harmonic bass, where it was built. 0: none (the default); 1 to 3: that many harmonics from the second
 * up. Other values are ignored. */
void mivo_vr_harmonic_bass_mode_set(mivo_vr_state_s* state, int32_t mode);
/* db16, -480..0, default 0. */
void mivo_vr_harmonic_bass_gain_set(mivo_vr_state_s* state, int32_t gain);
/* 0: none (the default); -1 to -3: a fall of the harmonics with frequency. */
void mivo_vr_harmonic_bass_taper_set(mivo_vr_state_s* state, int32_t taper);
/* Up to three gains, for the second to fourth harmonic: db16, -480..0, defaults -32, -144, -192. */
void mivo_vr_harmonic_bass_order_gains_set(mivo_vr_state_s* state, uint32_t count, const int32_t* gains);
/* Where fundamentals are taken from: Hz, 30..90 and 90..270, defaults 35 and 160. */
void mivo_vr_harmonic_bass_source_range_set(mivo_vr_state_s* state, uint32_t low, uint32_t high);
/* Where harmonics are added: Hz, 0..375 and 281..938, defaults 94 and 469. Ignored if low exceeds high. */
void mivo_vr_harmonic_bass_mix_range_set(mivo_vr_state_s* state, uint32_t low, uint32_t high);

/* ---- Equalizers, all off and flat by default ---- */

/* One curve for all channels, in path mode 0: db16, -576..576. */
void mivo_vr_graphic_equalizer_enable_set(mivo_vr_state_s* state, int32_t enable);
void mivo_vr_graphic_equalizer_bands_set(mivo_vr_state_s* state, uint32_t count, const uint32_t* frequencies,
                                         const int32_t* gains);

/* One curve per speaker, in path mode 0: ten arrays (a null one is flat), db16, -480..480. */
void mivo_vr_audio_optimizer_enable_set(mivo_vr_state_s* state, int32_t enable);
void mivo_vr_audio_optimizer_bands_set(mivo_vr_state_s* state, uint32_t count, const uint32_t* frequencies,
                                       const int32_t* const* gains);

/* One curve per channel of the output mode, before any custom matrix: 12 x count gains, channel after
 * channel, db16, -480..480. Here a refused record makes every channel flat. */
void mivo_vr_channel_equalizer_enable_set(mivo_vr_state_s* state, int32_t enable);
void mivo_vr_channel_equalizer_bands_set(mivo_vr_state_s* state, uint32_t count, const uint32_t* frequencies,
                                         const int32_t* gains);

/* ---- Regulator: a multiband limiter that protects the speakers, in path mode 0 ---- */

/* On by default. */
void mivo_vr_regulator_enable_set(mivo_vr_state_s* state, int32_t enable);
/* Limits to the tuned thresholds, not only to full scale. Off by default. */
void mivo_vr_regulator_speaker_dist_enable_set(mivo_vr_state_s* state, int32_t enable);
/* Raises the tuned thresholds: db16, 0..192, default 0. */
void mivo_vr_regulator_overdrive_set(mivo_vr_state_s* state, int32_t overdrive);
/* Raises them further while a full spectrum masks distortion: db16, 0..144, default 96. */
void mivo_vr_regulator_relaxation_amount_set(mivo_vr_state_s* state, int32_t amount);
/* How far a cut in one band is shared by the others: 0..16, default 16. */
void mivo_vr_regulator_timbre_preservation_set(mivo_vr_state_s* state, int32_t amount);
/* The gain starts to fall at `low`, or 12 dB under `high` if that is lower, and holds the band's RMS level at
 * `high`: db16, -2080..0, defaults -192 and 0. An isolated band is limited on its own. */
void mivo_vr_regulator_tuning_set(mivo_vr_state_s* state, uint32_t count, const uint32_t* frequencies,
                                  const int32_t* low, const int32_t* high, const uint32_t* isolated);

/* ---- Objects ---- */

/* Where a channel map's elements rejoin. 0 (the default): as a bed, before the renderers. 1: after them,
 * with the dynamics' gains. 2 (and any other value): after them, untouched. */
void mivo_vr_channel_map_mode_set(mivo_vr_state_s* state, int32_t mode);

/* ---- Readings. Each array holds 20 values; a null pointer is skipped ---- */

/* Per processing band: the regulator's gain in db16, and the level that the band would have without it, on
 * the scale of the thresholds, at half scale in 1/32 dB: numerically the level in db16. Both are -2080..0,
 * and 0 while the regulator is off. */
void mivo_vr_regulator_gains_get(mivo_vr_state_s* state, uint32_t* count, int32_t* gains, int32_t* levels);
/* Per processing band: its centre in Hz, the gain applied and the smoothed level (db16, -192..576). */
void mivo_vr_band_level_meter_get(mivo_vr_state_s* state, uint32_t* count, uint32_t* centres,
                                  int32_t* instant, int32_t* smoothed);
/* The same over 1 to 20 bands at rising frequencies `edges` (Hz). Writes nothing unless both arrays are
 * given. */
void mivo_vr_band_level_meter_custom_get(mivo_vr_state_s* state, uint32_t count, const uint32_t* edges,
                                         int32_t* instant, int32_t* smoothed);

/* ---- Tuning data. Any thread; no engine is needed ---- */

/* A payload comes in `count` pieces of sizes[i] bytes. Both functions return 0 for a valid payload, 1 for
 * an invalid one, and 2 for a valid one that holds records they do not know. */

/* Gives the bytes that the load needs. */
uint32_t mivo_tuning_configurator_query_memory(const void* const* pieces, const uint64_t* sizes,
                                               uint32_t count, uint64_t* bytes);
/* Builds both records in `memory`. The version pointers may be null. */
uint32_t mivo_tuning_configurator_load(const void* const* pieces, const uint64_t* sizes, uint32_t count,
                                       source_renderer_tuning_s** source_renderer,
                                       delay_bank_tuning_s** delay_bank, void* memory, uint32_t* version,
                                       uint32_t* second_version);

#ifdef __cplusplus
}
#endif

#endif /* MIVO_VR_H */
