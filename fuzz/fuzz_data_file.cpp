// libFuzzer target: arbitrary bytes as a ratio data file.  The reader must
// end on every input (no hang, no crash, nothing written outside its arrays)
// and either accept it or name the problem.
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "qekit/dataqe/DataQE.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::cout.rdbuf(nullptr);  // the reader's messages are not the point here
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    const auto store = std::make_unique<DataQE>("muGEp/GMp", "fuzz.dat", "fuzz.txt");
    const DataQE::ReadStatus status = store->ReadStream(in, "fuzz.dat");
    if (!status.ok && status.message.empty()) __builtin_trap();
    if (store->return_numExp() < 0 || store->return_numExp() > DataQE::MAX_NUM_EXPER) __builtin_trap();
    for (int i = 0; i < store->return_numExp(); ++i)
        if (store->return_numData(i) > DataQE::MAX_DATA_SIZE) __builtin_trap();
    store->WriteFile();
    return 0;
}
