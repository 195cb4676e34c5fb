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
    return {&info, read_form_factor_points_file(dir + info.file)};
}

void check_q2_window(const FormFactorDataset& dataset, double q2_lo, double q2_hi) {
    for (double q2 : dataset.points.q2) {
        const bool below = q2 < q2_lo;
        if (below || q2 > q2_hi)
            throw Q2WindowRefused(below, below ? q2_lo : q2_hi,
                                  " leaves out the point Q2 = " + significant(q2) + " GeV^2 of " + dataset.info->name +
                                      ": its points stand together for the source's coefficients and are fitted "
                                      "all or not at all");
    }
}

AxialRatioAt free_nucleon_axial_at(const Elastic& base, std::size_t m_A_index, std::vector<std::size_t> a_index) {
    if (base.ret_g_A_con() == 0.0)
        throw std::invalid_argument("fit: a form-factor dataset compares F_A/g_A, which g_A = 0 leaves undefined");
    const qekit::ZExpansion* own = base.axial_expansion();
    if (own && !a_index.empty())
        return [own = *own, a_index](const std::vector<double>& values, const std::vector<double>& q2) {
            std::vector<double> a = own.free();
            for (std::size_t i = 0; i < a.size() && i < a_index.size(); ++i)
                if (a_index[i] < values.size()) a[i] = values[a_index[i]];
            const qekit::ZExpansion z(own.shape(), a, own.g_A());
            std::vector<double> out;
            for (double Q2 : q2) out.push_back(z.F_A(Q2) / z.g_A());
            return out;
        };
    return [base, m_A_index](const std::vector<double>& values, const std::vector<double>& q2) {
        Elastic model = base;
        if (m_A_index < values.size()) model.set_m_A(values[m_A_index]);
        std::vector<double> out;
        for (double Q2 : q2) out.push_back(model.F_A(-Q2) / model.ret_g_A_con());
        return out;
    };
}

}  // namespace confront
