// Engine.h: the table engine (the compute library) as the program sees it:
// its names brought into namespace qe_tables, so that the subcommands say
// ModelConfig, Table or build_sigma_table as the engine does.
#pragma once

#include "Config.h"
#include "FermiGasTables.h"
#include "Grid.h"
#include "Integrate.h"
#include "Parallel.h"
#include "Tables.h"

namespace qe_tables {

using namespace compute;

}  // namespace qe_tables
