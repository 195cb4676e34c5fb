// libFuzzer target: arbitrary bytes as a plot list.
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "qekit/dataqe/DataQE.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Without a buffer the stream goes bad and drops all output.
    std::cout.rdbuf(nullptr);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    const auto store = std::make_unique<DataQE>("muGEp/GMp", "fuzz.dat", "fuzz.txt");
    const DataQE::ReadStatus status = store->ReadExperPlotStream(in, "fuzz.txt");
    if (!status.ok && status.message.empty()) __builtin_trap();
    // Runs after a refusal too: an overlong list leaves numExpPlot above MAX_NUM_EXPER, and the
    // writer must still stop at the array's end.
    store->WriteExperPlotFile();
    return 0;
}
