// Engine.h: the table engine (the compute library) as the program sees it:
// its names brought into namespace qe_tables, so that the subcommands say
// ModelConfig, Table or build_sigma_table as the engine does.
#pragma once

#include "qekit/compute/Config.h"
#include "qekit/compute/Grid.h"
#include "qekit/compute/Integrate.h"
#include "qekit/compute/Parallel.h"
#include "qekit/compute/Tables.h"

namespace qe_tables {

using namespace compute;

}  // namespace qe_tables
