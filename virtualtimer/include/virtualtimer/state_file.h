#pragma once

// The file in which the drop-in library keeps its virtual timers between
// runs, as the battery-backed hardware keeps its memory. A text file:
//
//   lanvik-virtualtimer-state 1
//   com1 f50000000017220b05ffff...ff50 1765870000.250000000
//
// The first line that is neither empty nor a comment ("#" first) names the
// format. Each further line attaches a device to COM1-COM4: its 74 image
// bytes as 148 hex digits, and optionally the Unix time (UTC, seconds with an
// optional fraction of up to nine digits) at which the image's clock showed
// its time, so that the clock runs on from there; without it the clock runs
// on from when the file is read. Anything else makes the file damaged.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "virtualtimer/device_types.h"

namespace virtualtimer {

// The environment variable that names the state file. Empty: no file.
inline constexpr const char* kStateFileVariable = "LANVIK_VIRTUALTIMER_STATE";

struct SavedDevice {
  Image image{};
  // When the second the image's clock shows began; none: when read.
  std::optional<std::chrono::system_clock::time_point> second_began;
};

// COM1 first; an empty entry has no line in the file.
using SavedState = std::array<std::optional<SavedDevice>, 4>;

std::string format_state(const SavedState& state);
// None when the text is damaged.
std::optional<SavedState> parse_state(std::string_view text);

// What reading the file found: the devices it lists; or no state and no
// problem when there is no file yet; or why it could not be read.
struct StateFileRead {
  std::optional<SavedState> state;
  // "is damaged", "cannot be read: Permission denied", ...; empty when read
  // or missing.
  std::string problem;
};
StateFileRead load_state_file(const std::filesystem::path& path);
// None when the file is missing, unreadable or damaged.
std::optional<SavedState> read_state_file(const std::filesystem::path& path);
// Writes a temporary file beside `path` and renames it over `path`, so a
// reader never sees half a file; creates the folder. False on failure.
bool write_state_file(const std::filesystem::path& path, const SavedState& state);

// Which file is at the path, and when it last changed: another process's
// write shows as a new version. None when there is no file.
struct StateFileVersion {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  bool operator==(const StateFileVersion&) const = default;
};
std::optional<StateFileVersion> state_file_version(const std::filesystem::path& path);

// One port of the state file's devices held by this process, as a real
// port is held: a lock in a file beside the state file ("STATE.com1.lock"),
// taken when the port opens and dropped when it closes or the process ends.
class PortLock {
 public:
  enum class Outcome { taken, held_elsewhere, no_lock };
  // Tries once, without waiting. `no_lock` when no lock file can be made
  // there (the state cannot be kept there either).
  PortLock(const std::filesystem::path& state_file, int port);
  PortLock(const PortLock&) = delete;
  PortLock& operator=(const PortLock&) = delete;
  ~PortLock();
  Outcome outcome() const { return outcome_; }

 private:
  Outcome outcome_ = Outcome::no_lock;
  std::intptr_t handle_ = -1;
};

std::filesystem::path port_lock_path(const std::filesystem::path& state_file, int port);

// The state file's path from the values of LANVIK_VIRTUALTIMER_STATE,
// XDG_CACHE_HOME and HOME (each null when unset): the first when set (none
// when it is empty), else lanvik/virtualtimer.state under the cache folder
// ($XDG_CACHE_HOME when absolute, else ~/.cache); none without a home.
std::optional<std::filesystem::path> state_path(const char* state_variable,
                                                const char* xdg_cache_home, const char* home);
// The same from this process's environment; on Windows, without the
// variable, lanvik\virtualtimer.state under %LOCALAPPDATA%.
std::optional<std::filesystem::path> default_state_path();

}  // namespace virtualtimer
