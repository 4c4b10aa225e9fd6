// Tuning payloads and images: as they come, and under a true check word so that the input gets past it.
// Whatever loads is also rendered with.
#include "tests/engine/spatial/tuning_builder.h"
#include "tests/fuzz/fuzzer.h"
#include "tests/support/engine_rig.h"

namespace fuzz {
namespace {

using test::Payload;
using test::operator+;

// An image of small counts, as long as they make it, filled with the rest of the input over and over.
Payload any_image(Input& input) {
  const auto count = [&](uint32_t bound) { return static_cast<uint16_t>(input.below(bound)); };
  const uint16_t bins = count(78), stages = count(4), taps = count(3), phase_bins = count(5),
                 steps = count(5), components = count(3);
  Payload body = {1, 1, 0, bins, stages, taps, count(20), count(120), phase_bins, steps, components};
  // With 10 bins, 2 stages and 1 tap, room is 23 + 4 + 280 + 171 = 478 words; with 1 component, 3
  // phase bins and 2 steps, head is 135 + 380 + 3 + 2 = 520.
  const size_t room = 23 + 2 * stages + 28 * bins + 171 * taps,
               head = 135 + 380 * components + phase_bins + steps;
  // The 11 words already in the body count towards the length, so the loop below adds room + head
  // words, or 11 more when the draw is 1.
  const size_t length = body.size() + room + head + 11 * input.below(2);

  // The extra word keeps the fill from being empty when no input is left, which would make the
  // modulo below divide by zero.
  const Payload fill = words_of<uint16_t>(input.rest()) + Payload{1};
  for (size_t i = 0; body.size() < length; ++i) body.push_back(fill[i % fill.size()]);
  return Payload{0x7072, test::check_word(body)} + body;
}

std::vector<Payload> any_pieces(Input& input) {
  static const Payload kHeadphones = test::tuning_payload("headphones");
  const uint32_t form = input.below(5);
  if (form == 0) return {any_image(input)};

  const size_t cut = input.below(256);
  const Payload words = words_of<uint16_t>(input.rest());
  if (form == 1) return {words};
  if (form == 2) return {kHeadphones, test::segment(words)};
  const Payload payload = test::small_payload(words);
  if (form == 3) return {payload};
  // The remainder keeps the cut inside the payload: a draw of 230 in 100 words splits it into 30
  // and 70, and a draw of 0 leaves the first piece empty.
  const auto middle = payload.begin() + static_cast<ptrdiff_t>(cut % payload.size());
  return {Payload(payload.begin(), middle), Payload(middle, payload.end())};
}

void render(const test::Tuning& tuning, uint32_t mode, uint32_t rate) {
  constexpr uint64_t kMostMemory = 8 << 20;
  mivo_vr_init_info_s info = test::plain_info(rate);
  info.delay_bank_tuning = tuning.room;
  info.source_renderer_tuning = tuning.head;
  info.extended_bed = mode == MIVO_VR_MODE_ADVANCED_SPEAKERS;
  // An input that asks for more than 8 MiB is skipped, not failed.
  if (mivo_vr_query_memory(&info) > kMostMemory) return;

  test::Engine engine(info);
  const std::vector<int32_t> matrix(12 * 2, 4096);
  mivo_vr_output_mode_set(engine, mode, 2, matrix.data());
  static const test::Audio kNoise = test::uncorrelated_noise(6, -20, 1024);
  require(test::peak(engine.run(kNoise)) <= 1, "the output is finite and within full scale");
}

}  // namespace

void run(Bytes bytes) {
  Input input(bytes);
  const uint32_t mode = input.among({8u, 9u, 12u, 15u});
  const uint32_t rate = input.among({48000u, 32000u, 96000u});
  const test::Tuning tuning(any_pieces(input));
  // Just one direction is required: a query result of 1 demands a load result of 1, while a tuning
  // that the query accepts may still be refused at load.
  require(tuning.query_result != 1 || tuning.result == 1, "what the query refuses does not load");
  if (tuning.result != 1) render(tuning, mode, rate);
}

}  // namespace fuzz
