/*
 * Prepares form-factor data for a fit: it loads a dataset, refuses a Q2 window that would split
 * one, and builds a function that gives F_A/g_A at a list of Q2 for given parameter values. That
 * function holds its own copies of the model and places, so it can outlive the arguments it was
 * built from.
 */
#include "qekit/confront/AxialConstraint.h"

#include <memory>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "qekit/confront/FitSetup.h"
#include "qekit/model/ZExpansion.h"

namespace confront {

FormFactorDataset load_form_factor_dataset(const FormFactorDatasetInfo& info, const std::string& directory) {
    const std::string dir = directory.empty() || directory.back() == '/' ? directory : directory + "/";
    // The dataset keeps the address of info, so info must outlive it.
    return {&info, read_form_factor_points_file(dir + info.file)};
}

void check_q2_window(const FormFactorDataset& dataset, double q2_lo, double q2_hi) {
    for (double q2 : dataset.points.q2) {
        const bool below = q2 < q2_lo;
        // Both edges belong to the window: a point exactly at q2_lo or q2_hi passes.
        if (below || q2 > q2_hi)
            throw Q2WindowRefused(below, below ? q2_lo : q2_hi,
                                  " leaves out the point Q2 = " + significant(q2) + " GeV^2 of " + dataset.info->name +
                                      ": its points stand together for the source's coefficients and are fitted "
                                      "all or not at all");
    }
}

AxialRatioAt free_nucleon_axial_at(const Elastic& base, Place m_A_place, Places a_places) {
    if (base.ret_g_A_con() == 0.0)
        throw std::invalid_argument("fit: a form-factor dataset compares F_A/g_A, which g_A = 0 leaves undefined");
    const qekit::ZExpansion* own = base.axial_expansion();
    if (own && !a_places.empty())
        return [own = *own, a_places](const std::vector<double>& values, const std::vector<double>& q2) {
            const qekit::ZExpansion z(own.shape(), values_at(values, a_places, own.free()), own.g_A());
            std::vector<double> out;
            for (double Q2 : q2) out.push_back(z.F_A(Q2) / z.g_A());
            return out;
        };
    return [base, m_A_place](const std::vector<double>& values, const std::vector<double>& q2) {
        // The captured model is const and serves later calls too, so m_A is set on a copy.
        Elastic model = base;
        model.set_m_A(value_at(values, m_A_place, base.ret_m_A()));
        std::vector<double> out;
        // Elastic takes q2 = -Q2, the opposite sign to ZExpansion's argument.
        for (double Q2 : q2) out.push_back(model.F_A(-Q2) / model.ret_g_A_con());
        return out;
    };
}

}  // namespace confront
