// Kit.h: the free-nucleon model (class Elastic, Elastic.h) with its constants
// under their historical global names, for the testkit driver and the code
// written against it (pi, M2, m_P, mu_p, ... as unqualified names).
//
// Every other header includes Elastic.h, which names the constants only as
// qekit::pi, qekit::M2, ... (KitConstants.h), so including it brings nothing
// into the global namespace but the class.
#pragma once

#include "qekit/model/Elastic.h"

using qekit::accur_int;
using qekit::cos2Cabibo;
using qekit::dabs;
using qekit::Gfermi;
using qekit::hbarc2;
using qekit::M2;
using qekit::m_P;
using qekit::m_pi;
using qekit::m_V;
using qekit::max_integ_times;
using qekit::mu_n;
using qekit::mu_p;
using qekit::pi;
using qekit::very_small;
