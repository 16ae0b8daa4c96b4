// The decoded-sound budget comes from the settings file when the program starts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/startup.h"
#include "harness.h"
#include "platform/keys.h"

namespace ambiora::testing {
namespace {

TEST(SoundMemory, SettingBoundsThePoolsFromStartUp) {
  struct Case {
    std::optional<std::string> line;
    size_t budget_mb;
  };
  // A value of 4 is not raised to some lower limit: like "much", it gives the same 512 as having
  // no line at all.
  for (const Case& c : {Case{"SoundMemoryMB = 64", 64}, Case{"SoundMemoryMB = 2048", 2048},
                        Case{"SoundMemoryMB = 4", 512}, Case{"SoundMemoryMB = much", 512},
                        Case{std::nullopt, 512}}) {
    Harness h;
    // The folder has to exist first, since opening an output stream does not create it.
    std::filesystem::create_directories(h.ctx.data_folder);
    if (c.line) std::ofstream(h.ctx.data_folder / "ambiora.ini") << *c.line << "\r\n";
    // Queued before the start, so the program ends at the main menu and its limits can be read.
    h.window().tap(keys::Escape);
    EXPECT_EQ(run_ambiora(h.ctx, ""), 0);
    // The shift turns megabytes into bytes: 64 becomes 67,108,864.
    EXPECT_EQ(h.ctx.pools.cache().limits().budget_bytes, c.budget_mb << 20)
        << c.line.value_or("no line");
  }
}

}  // namespace
}  // namespace ambiora::testing
