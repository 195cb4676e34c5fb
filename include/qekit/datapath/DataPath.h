// DataPath.h: where qekit's shipped data files are, from any working directory.
//
// The programs and the Python module name their default inputs by a path
// relative to the data root, e.g. "examples/ratio_p.dat" or
// "data/neutrino/anl1982_d2_ccqe_q2_events.txt".
//
// When the environment variable QEKIT_DATA_DIR is set (and not empty), the
// folder it names is the only root: a file it lacks is not found, rather than
// taken silently from the shipped data the user meant to replace.  Set but
// empty, it names no folder: there is no root, and nothing is found (an
// absolute path aside).  Otherwise
// the roots are tried in order:
//   1. when this code is linked into a shared object (the Python module
//      qekit/_qekit....so), that object's folder: `pip install` puts data/
//      and examples/ into the package beside the module;
//   2. <folder of the running program>/../share/qekit (an installed program);
//   3. the installed data folder of this build (<prefix>/share/qekit);
//   4. the source tree this build was configured from (a program run from its
//      build tree).
#pragma once

#include <string>
#include <vector>

namespace qekit {

// The data roots in the order they are tried (existing or not); none when
// QEKIT_DATA_DIR is set but empty.
std::vector<std::string> data_roots();

// Path of the first root that holds `relative` as a readable regular file;
// empty when none does.  An absolute `relative` is returned as it is.
std::string find_data(const std::string& relative);

// One line for a message when find_data found nothing: "'x' is in none of
// A, B, C", or, under QEKIT_DATA_DIR, what that folder lacks (or that the
// variable is empty).
std::string not_found_message(const std::string& relative);

}  // namespace qekit
