// Any 74 bytes a device may send, applied to the model by the read rules and
// built back by the write rules: with no row changed every event comes back
// byte for byte; with every row taken as changed each comes back as the read
// showed it, or disabled with its time bytes as received when its time was
// out of range; the loads come back as 0 or 1.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "window_image.h"

namespace {

void check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

std::uint8_t read_byte(std::uint8_t b) {
  return b == 0xFF ? 0 : b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size != LANVIK_IMAGE_SIZE) {
    return 0;
  }
  TDeviceImage received;
  std::memcpy(&received, data, size);

  const timer::ReceivedView view = timer::ApplyImage(received);
  const TDeviceImage& image = view.image;
  timer::EventStage stage = view.stage;
  const timer::EventTableModel& model = view.model;

  check(std::memcmp(stage.data(), received.events, stage.size()) == 0);
  std::array<bool, model::kLoads> checked{};
  for (int k = 0; k < model::kLoads; ++k) {
    check(view.loads[k] == (received.loads[k] != 0));
    checked[k] = view.loads[k];
  }
  timer::EventEntries entries{model, {}};
  for (int i = 0; i < model::kEventRows; ++i) {
    const std::uint8_t control = read_byte(received.events[i][0]);
    check(model.chan[i] == control >> 6);
    check(model.state[i] == ((control >> 5) & 1));
    check(model.day[i] == (control & 0x0F));
    check(view.rows[i].day.isEmpty() == (model.day[i] > 8));
    entries.times[i] = view.rows[i].time;
  }

  TDeviceImage untouched = image;
  timer::EventStage untouchedStage = stage;
  timer::BuildImage(untouched, untouchedStage, entries, timer::ChangedRows(entries, entries),
                    checked);
  check(std::memcmp(untouched.events, received.events, LANVIK_TABLE_SIZE) == 0);

  TDeviceImage built = image;
  timer::RowFlags all{};
  all.fill(true);
  timer::BuildImage(built, stage, entries, all, checked);

  for (int k = 0; k < model::kLoads; ++k) {
    check(built.loads[k] == (received.loads[k] != 0 ? 1 : 0));
  }
  for (int i = 0; i < model::kEventRows; ++i) {
    const std::uint8_t* in = received.events[i];
    const std::uint8_t h = read_byte(in[1]), m = read_byte(in[2]), s = read_byte(in[3]);
    const std::uint8_t* out = built.events[i];
    if (h <= 23 && m <= 59 && s <= 59) {
      const std::uint8_t control = read_byte(in[0]) & 0xEF;  // bit 4 is never built
      check(out[0] == control && out[1] == h && out[2] == m && out[3] == s);
    } else {
      check(out[0] == 0 && out[1] == in[1] && out[2] == in[2] && out[3] == in[3]);
    }
  }
  check(built.endmark == received.endmark);
  return 0;
}
