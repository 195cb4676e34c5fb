// RatioData.cpp: the ratio data reader (DataQE through qe_tables'
// read_ratio_data) for qekit.read_ratio_data, which wraps the plain result
// in dataclasses, and the data folders of the C++ programs.
#include "qekit/confront/RatioData.h"

#include <pybind11/stl.h>

#include <iostream>
#include <sstream>

#include "Arrays.h"
#include "Bindings.h"
#include "qekit/datapath/DataPath.h"

namespace qekit_python {

namespace {

using namespace pybind11::literals;

// DataQE writes its notes (an unexpected keyword, a block cut to 50 points)
// on standard output; while it reads they are collected instead, for the
// caller to turn into Python warnings.
class CollectStandardOutput {
public:
    CollectStandardOutput() : saved_(std::cout.rdbuf(text_.rdbuf())) {}
    ~CollectStandardOutput() { std::cout.rdbuf(saved_); }
    CollectStandardOutput(const CollectStandardOutput&) = delete;
    CollectStandardOutput& operator=(const CollectStandardOutput&) = delete;
    std::vector<std::string> lines() const {
        std::vector<std::string> result;
        std::istringstream in(text_.str());
        for (std::string line; std::getline(in, line);) {
            const std::size_t first = line.find_first_not_of(' ');
            if (first != std::string::npos) result.push_back(line.substr(first));
        }
        return result;
    }

private:
    std::ostringstream text_;
    std::streambuf* saved_;
};

DoubleArray to_array(const std::vector<double>& values) {
    DoubleArray a(static_cast<py::ssize_t>(values.size()));
    std::copy(values.begin(), values.end(), a.mutable_data());
    return a;
}

py::dict read(const std::string& data_file, const std::string& plot_list) {
    confront::RatioData data;
    std::vector<std::string> notes;
    {
        CollectStandardOutput collect;
        data = confront::read_ratio_data(data_file, plot_list);
        notes = collect.lines();
    }
    if (!data.error.empty()) {
        // A file that cannot be opened is the system's failure; anything else
        // is a fault of the file's contents.
        if (data.error.rfind("cannot open", 0) == 0) {
            PyErr_SetString(PyExc_OSError, data.error.c_str());
            throw py::error_already_set();
        }
        throw_value_error(data.error);
    }
    py::list experiments;
    for (const compute::Measurement& m : data.experiments)
        experiments.append(py::make_tuple(m.experiment, to_array(m.x), to_array(m.y), to_array(m.err)));
    return py::dict("experiments"_a = experiments, "not_found"_a = data.not_found, "blocks"_a = data.blocks,
                    "entries"_a = data.entries, "notes"_a = notes, "label"_a = confront::proton_ratio_label);
}

}  // namespace

void bind_ratio_data(py::module_& module) {
    module.def("_data_roots", &qekit::data_roots,
               "Folders the C++ programs look in for shipped data ($QEKIT_DATA_DIR, the installed and the source "
               "data folder).");
    module.def("_read_ratio_data", &read, "data_file"_a, "plot_list"_a,
               "The proton ratio blocks of data_file that plot_list names, as plain Python values "
               "(use qekit.read_ratio_data).");
}

}  // namespace qekit_python
