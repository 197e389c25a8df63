#pragma once

// The five game texts in memory, for the tests of what the changes plan: cars' entries made up
// from their names, the texts as a run of installs writes them (by the install's own merges), a
// scan of them in buffers of any size, and a plan's splices written back.

#include "cars/car_states.h"
#include "cars/repair_plan.h"
#include "texts/text_stream.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kvx::test {

using Texts = std::array<std::string, gameTextCount>;

// Nine descriptor lines "CAR d1" ... and ten strings lines "CAR s1" ..., with version after the
// name.
CarEntries entriesOf(const std::string& car, const std::string& version = "");
InstalledCar carWithReceipt(const std::string& name, std::uint64_t sequence,
                            const std::string& installedAt);
InstalledCar carWithoutReceipt(const std::string& name);

// The game's own texts: the UK files hold text of their own, as a reset leaves them.
Texts gameTexts();

// The edit's output on old, through buffers of bufferSize.
std::string streamed(const std::function<void(TextSource&, TextSink&)>& edit,
                     const std::string& old, std::size_t bufferSize);

// What the installs write, one car after the other, by the install's own merges.
Texts installed(Texts texts, const std::vector<CarEntries>& inOrder);

TextsScan scanned(const Texts& texts, const std::vector<InstalledCar>& cars,
                  std::size_t bufferSize = textBufferSize);

// The texts as the plan leaves them: the strings files all get the US text when it is written.
Texts written(const Texts& texts, const TextRepair& descriptor, const TextRepair& strings,
              std::size_t bufferSize = textBufferSize);
// Each text with its own repair written, where needed.
Texts written(const Texts& texts, const std::array<TextRepair, gameTextCount>& each,
              std::size_t bufferSize = textBufferSize);

} // namespace kvx::test
