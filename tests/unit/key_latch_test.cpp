/*
 * Checks how KeyLatch turns press and release calls into snapshots. Taking a snapshot also moves
 * the latch on, so the order of press, release and take decides what is expected.
 */
#include "platform/key_latch.h"

#include <gtest/gtest.h>

namespace ambiora {
namespace {

TEST(KeyLatch, HeldKeyIsDownUntilReleased) {
  KeyLatch latch;
  latch.press(keys::Enter);
  EXPECT_TRUE(latch.take().down[keys::Enter]);
  EXPECT_TRUE(latch.take().down[keys::Enter]);
  latch.release(keys::Enter);
  KeySnapshot s = latch.take();
  EXPECT_FALSE(s.down[keys::Enter]);
  EXPECT_TRUE(s.released[keys::Enter]);
  EXPECT_FALSE(latch.take().released[keys::Enter]);  // reported once
}

TEST(KeyLatch, TapBetweenSnapshotsIsSeenDownThenReleased) {
  KeyLatch latch;
  latch.press(keys::Up);
  latch.release(keys::Up);
  KeySnapshot first = latch.take();
  // The key is already up by now, but its release waits for the next snapshot so that a short tap
  // is not lost.
  EXPECT_TRUE(first.down[keys::Up]);
  EXPECT_FALSE(first.released[keys::Up]);
  KeySnapshot second = latch.take();
  EXPECT_FALSE(second.down[keys::Up]);
  EXPECT_TRUE(second.released[keys::Up]);
}

TEST(KeyLatch, OutOfRangeCodesAreIgnored) {
  KeyLatch latch;
  latch.press(-1);
  latch.press(keys::kCount);
  EXPECT_TRUE(latch.take().down.none());
}

}  // namespace
}  // namespace ambiora
