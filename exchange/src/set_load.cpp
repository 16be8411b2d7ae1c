#include "exchange/operations.h"
#include "judged.h"

namespace exchange {

Verdict set_load(const Port&, int load, bool on, bool verify) {
  TDeviceImage wanted{};
  std::uint8_t* loads = wanted.loads;
  if (getstate(&loads[0], &loads[1], &loads[2], &loads[3]) != 0) {
    return NoAnswer(false);
  }
  loads[load - 1] = on ? 1 : 0;
  if (lanvik_setstate(loads[0], loads[1], loads[2], loads[3]) != 0 &&
      (!BrokeOff(errno) || !verify)) {
    return NoAnswer(BrokeOff(errno));
  }
  if (!verify) {
    return Judged(false, false, {});
  }
  TDeviceImage held{};
  const bool valid = getstate(&held.loads[0], &held.loads[1], &held.loads[2], &held.loads[3]) == 0;
  return Judged(true, valid, CompareLoads(wanted, held));
}

}  // namespace exchange
