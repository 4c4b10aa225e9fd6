// Unpacks the trained terms while compiling.
#include "engine/dynamics/classifier/models.h"
#include "engine/dynamics/classifier/trained_terms.h"

namespace mivo {
namespace {

// From the top: the feature (9 bits), the clip exponent (4), the scale (12, signed), the weight (15) and the
// centre (24, signed).
constexpr classifier_model_term_s unpack_term(uint64_t word) {
  // The fields fill all 64 bits. A signed field is shifted up until its sign is the top bit, and
  // the arithmetic shift down then extends it: a scale field of 0xC00 is -1024 and gives -0.5.
  // Scale and centre thus lie from -1 to just below 1, the weight from 0 to just below 32.
  return {
      .feature = static_cast<uint16_t>(word >> 55),
      .clip_exponent = static_cast<uint16_t>(word >> 51 & 0xF),
      .scale = static_cast<float>(static_cast<int64_t>(word << 13) >> 52) * 0x1p-11f,
      .weight = static_cast<float>(word >> 24 & 0x7FFF) * 0x1p-10f,
      .centre = static_cast<float>(static_cast<int64_t>(word << 40) >> 40) * 0x1p-23f,
  };
}

constexpr classifier_model_s unpack_model(const PackedModel& packed) {
  classifier_model_s model{kModelTerms, packed.output_scale, packed.bias, {}};
  for (uint32_t index = 0; index < kModelTerms; ++index)
    model.terms[index] = unpack_term(packed.terms[index]);
  return model;
}

// Expects the class models in the order of kContentClasses, and the extra model after them.
constexpr ClassifierModels unpack_models(const PackedModel (&packed)[kContentClasses.size() + 1]) {
  ClassifierModels models{};
  for (uint32_t index = 0; index < kContentClasses.size(); ++index)
    models.classes[index] = unpack_model(packed[index]);
  models.extra = unpack_model(packed[kContentClasses.size()]);
  return models;
}

}  // namespace

// Indexed by rate index; constinit stops the build if the unpacking cannot be done while
// compiling.
constinit const PerBaseRate<ClassifierModels> kTrainedModels = {
    unpack_models(kPackedModels[0]), unpack_models(kPackedModels[1]), unpack_models(kPackedModels[2])};

}  // namespace mivo
