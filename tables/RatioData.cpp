/*
 * Reads measured ratio points and a plot list into one result, through a temporary DataQE store.
 * Both files are opened first, then the data blocks are read, then the list, whose names are
 * looked up among those blocks. The first failure returns at once with only the error text set, so
 * callers must check it before using the counts or lists.
 */
#include "RatioData.h"

#include <algorithm>
#include <fstream>
#include <memory>

#include "DataQE.h"

namespace qe_tables {

namespace {

// DataQE's messages start with a blank.
std::string trimmed(const std::string& text) {
    // Empty or all-blank text gives npos, which substr would reject by throwing.
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
}

}  // namespace

RatioData read_ratio_data(const std::string& data_file, const std::string& plot_list) {
    RatioData result;
    std::ifstream data_in(data_file);
    if (!data_in) {
        result.error = "cannot open the ratio data file " + data_file;
        return result;
    }
    std::ifstream plot_in(plot_list);
    if (!plot_in) {
        result.error = "cannot open the plot list " + plot_list;
        return result;
    }
    // The store is some 70 kB of fixed arrays: on the heap, not the stack.
    auto store = std::make_unique<DataQE>(proton_ratio_label, data_file.c_str(), plot_list.c_str());
    const DataQE::ReadStatus data_status = store->ReadStream(data_in, data_file.c_str());
    if (!data_status.ok) {
        result.error = trimmed(data_status.message);
        return result;
    }
    const DataQE::ReadStatus plot_status = store->ReadExperPlotStream(plot_in, plot_list.c_str());
    if (!plot_status.ok) {
        result.error = trimmed(plot_status.message);
        return result;
    }
    result.blocks = store->return_numExp();
    result.entries = std::min(store->return_numExpPlot(), DataQE::MAX_NUM_EXPER);
    // Copies block k out of the store, which is destroyed on return; n is capped at the array
    // size.
    const auto block = [&store](int k, const std::string& name) {
        Measurement m;
        m.experiment = name;
        const int n = std::min(store->return_numData(k), DataQE::MAX_DATA_SIZE);
        const double* x = store->return_xdat(k);
        const double* y = store->return_ydat(k);
        const double* e = store->return_yerr(k);
        m.x.assign(x, x + n);
        m.y.assign(y, y + n);
        m.err.assign(e, e + n);
        return m;
    };
    for (int i = 0; i < result.entries; ++i) {
        const std::string name = store->return_experPlot(i);
        const int k = store->iExperNum(name.c_str());
        // An unmatched name still counts in entries: 5 entries with 1 unknown give 4 experiments
        // and 1 not_found.
        if (k < 0) {
            result.not_found.push_back(name);
            continue;
        }
        result.experiments.push_back(block(k, name));
    }
    // Only the loop is capped; result.blocks keeps the count the store reported.
    for (int k = 0; k < std::min(result.blocks, DataQE::MAX_NUM_EXPER); ++k)
        result.all.push_back(block(k, store->return_exper(k)));
    return result;
}

}  // namespace qe_tables
