#include "log/stamp_clock.h"

#include <algorithm>

namespace zorva {
namespace {

constexpr double kUnit = 4294967296.0;  // 2^32: the rate's and fraction's unit

// Counter ticks a stamp over `ticks` and `stamps`, of 2^32; 0 when it is
// not a rate this clock can hold (stamps no faster than the counter).
uint32_t RateOf(int64_t ticks, uint64_t stamps) {
  if (ticks <= 0 || stamps == 0) return 0;
  const double rate = static_cast<double>(ticks) / static_cast<double>(stamps) * kUnit;
  return rate >= 1.0 && rate < kUnit ? static_cast<uint32_t>(rate) : 0;
}

}  // namespace

void StampClock::Start(int64_t counter, int64_t frequency, uint64_t before,
                       uint64_t after) noexcept {
  firstCounter_ = counter;
  firstStamp_ = before + (after - before) / 2;
  firstWidth_ = after - before;
  frequency_ = frequency;
  interval_ = 1;
  calibrated_.store(false, std::memory_order_relaxed);
  checking_.store(false, std::memory_order_relaxed);
  deriving_.store(frequency > 0 && after >= before, std::memory_order_relaxed);
}

void StampClock::At(const Anchor& anchor, uint64_t stamp, int64_t* ticks,
                    uint32_t* fraction) noexcept {
  if (stamp <= anchor.stamp) {
    *ticks = anchor.counter;
    *fraction = anchor.fraction;
    return;
  }
  // The stamps in two halves, so that no product overflows however long
  // ago the anchor was set; each a single multiplication on 32-bit too.
  const uint64_t stamps = stamp - anchor.stamp;
  const uint64_t low =
      static_cast<uint64_t>(static_cast<uint32_t>(stamps)) * anchor.rate + anchor.fraction;
  const uint64_t high = (stamps >> 32) * anchor.rate;
  *ticks = anchor.counter + static_cast<int64_t>(high + (low >> 32));
  *fraction = static_cast<uint32_t>(low);
}

bool StampClock::Load(Anchor* anchor) const noexcept {
  // A slot changes under a reader only when two checks passed while it
  // read; a few tries, then the counter.
  for (int tries = 0; tries < 4; ++tries) {
    const Slot& slot = slots_[current_.load(std::memory_order_acquire)];
    const uint32_t sequence = slot.sequence.load(std::memory_order_acquire);
    if (sequence & 1) continue;
    anchor->stamp = slot.stamp.load(std::memory_order_relaxed);
    anchor->counter = slot.counter.load(std::memory_order_relaxed);
    anchor->fraction = slot.fraction.load(std::memory_order_relaxed);
    anchor->rate = slot.rate.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (slot.sequence.load(std::memory_order_relaxed) == sequence) return true;
  }
  return false;
}

void StampClock::Publish(const Anchor& anchor) noexcept {
  const uint32_t next = current_.load(std::memory_order_relaxed) ^ 1;
  Slot& slot = slots_[next];
  const uint32_t sequence = slot.sequence.load(std::memory_order_relaxed);
  slot.sequence.store(sequence + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  slot.stamp.store(anchor.stamp, std::memory_order_relaxed);
  slot.counter.store(anchor.counter, std::memory_order_relaxed);
  slot.fraction.store(anchor.fraction, std::memory_order_relaxed);
  slot.rate.store(anchor.rate, std::memory_order_relaxed);
  slot.sequence.store(sequence + 2, std::memory_order_release);
  current_.store(next, std::memory_order_release);
}

bool StampClock::Read(uint64_t stamp, int64_t* counter) const noexcept {
  if (!calibrated_.load(std::memory_order_acquire)) return false;
  Anchor anchor;
  if (!Load(&anchor)) return false;
  if (stamp > anchor.stamp && stamp - anchor.stamp > interval_) return false;
  uint32_t fraction;
  At(anchor, stamp, counter, &fraction);
  return true;
}

int64_t StampClock::Check(int64_t counter, uint64_t before, uint64_t after) noexcept {
  if (!deriving()) return counter;
  const bool calibrated = calibrated_.load(std::memory_order_acquire);
  // Another caller is checking: this one takes the anchor in use, which
  // never answers earlier than a time read before (or, before the first
  // anchor, the counter itself).
  if (checking_.exchange(true, std::memory_order_acquire)) {
    Anchor anchor;
    if (!calibrated || !Load(&anchor)) return counter;
    int64_t ticks;
    uint32_t fraction;
    At(anchor, after, &ticks, &fraction);
    return ticks;
  }
  int64_t answer = counter;
  const uint64_t stamp = before + (after - before) / 2;
  // A reading that took long (the thread was stopped in it) says little
  // about when the counter was read: no check from it. Before the first
  // anchor, each reading's width must be a ten-thousandth of the stamps
  // between the two, so that the first rate is good to 1/10,000.
  const uint64_t width = after - before;
  const bool sharp =
      after >= before &&
      (calibrated ? width <= interval_ / 1000
                  : stamp > firstStamp_ && (width > firstWidth_ ? width : firstWidth_) <=
                                               (stamp - firstStamp_) / 10000);
  if (!sharp) {
    Anchor anchor;
    if (calibrated && Load(&anchor)) {
      uint32_t fraction;
      At(anchor, after, &answer, &fraction);
    } else if (!calibrated && counter - firstCounter_ >= frequency_ / kCalibration) {
      // The first reading was the wide one: calibrate from this one on.
      if (width < firstWidth_) {
        firstCounter_ = counter;
        firstStamp_ = stamp;
        firstWidth_ = width;
      }
    }
  } else if (!calibrated) {
    const int64_t ticks = counter - firstCounter_;
    if (ticks >= frequency_ / kCalibration) {
      const uint32_t rate = RateOf(ticks, stamp - firstStamp_);
      const uint64_t interval =
          static_cast<uint64_t>(static_cast<double>(stamp - firstStamp_) * frequency_ /
                                (static_cast<double>(ticks) * kChecks));
      if (rate == 0 || stamp <= firstStamp_) {
        Stop();
      } else {
        interval_ = interval > 0 ? interval : 1;
        // One tick up: a derived time is never before a reading of the
        // counter taken before it.
        Publish({stamp, counter + 1, 0, rate});
        calibrated_.store(true, std::memory_order_release);
      }
    }
  } else {
    Anchor anchor;
    if (Load(&anchor)) {
      int64_t ticks;
      uint32_t fraction;
      At(anchor, stamp, &ticks, &fraction);
      const int64_t target = counter + 1;
      const int64_t apart = target - ticks;
      const uint32_t rate = RateOf(counter - firstCounter_, stamp - firstStamp_);
      const int64_t since = ticks - anchor.counter;
      const int64_t most = std::max(frequency_ / kMostApart, since / 1000);
      if (rate == 0 || apart > most || -apart > most) {
        // The stamps and the counter disagree: the counter from now on.
        Stop();
      } else if (apart >= 0) {
        // Behind (or level): a step forward to the counter.
        const Anchor next{stamp, target, 0, rate};
        Publish(next);
        At(next, after, &answer, &fraction);
      } else {
        // Ahead: no step back; slowed to meet the counter by the next
        // check, but by no more than a hundredth, so that the times
        // between lines stay near what they were.
        const int64_t ahead = -apart * static_cast<int64_t>(kUnit) + fraction;
        const int64_t slower = static_cast<int64_t>(rate) - ahead / static_cast<int64_t>(interval_);
        const int64_t least = static_cast<int64_t>(rate) - rate / 100;
        const Anchor next{stamp, ticks, fraction,
                          static_cast<uint32_t>(slower > least ? slower : least)};
        Publish(next);
        At(next, after, &answer, &fraction);
      }
    }
  }
  checking_.store(false, std::memory_order_release);
  return answer;
}

}  // namespace zorva
