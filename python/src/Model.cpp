// Model.cpp: class qekit.Model, one configuration of the CCQE model with
// vectorised methods over numpy arrays.
//
// Every value is the double the C++ code gives for the same inputs: the
// methods call Elastic (model/Kit.h) on each element, and sigma builds
// qe_tables' sigma table (tables/Tables.h) on the given energies.
#include <pybind11/stl.h>

#include <optional>
#include <string>
#include <vector>

#include "Arrays.h"
#include "Band.h"
#include "Bindings.h"
#include "Checks.h"
#include "CliSupport.h"
#include "Config.h"
#include "ModelBinding.h"
#include "ModelOptions.h"
#include "Tables.h"

namespace qekit_python {

namespace {

using namespace pybind11::literals;
using qe_tables::ModelConfig;

using qe_tables::Method;

const std::vector<std::string>& method_names() {
    static const std::vector<std::string> names{"trapezoid", "midpoint", "adaptive"};
    return names;
}

Method method_of(const std::string& name) {
    check_option("--method", CLI::IsMember(method_names()), name);
    return name == "adaptive" ? Method::adaptive : name == "midpoint" ? Method::midpoint : Method::trapezoid;
}

class Model {
public:
    explicit Model(const ModelConfig& config) : config_(config), elastic_(config.make_elastic()) {}

    const ModelConfig& config() const { return config_; }
    double threshold() const { return elastic_.e_min(); }

    py::object dsigma_dq2(py::handle q2, py::handle e_nu, bool band, int threads) const {
        check_threads(threads);
        if (band) check_band();
        const Broadcast b = broadcast({{"q2", q2}, {"e_nu", e_nu}});
        check_q2(b.data(0), b.size);
        check_energies(b.data(1), b.size);
        DoubleArray out = b.result();
        DoubleArray err = b.result();
        const double* x = b.data(0);
        const double* e = b.data(1);
        double* y = out.mutable_data();
        double* dy = err.mutable_data();
        const int isign = config_.isign;
        for_blocks(b.size, threads, [&](py::ssize_t begin, py::ssize_t end) {
            if (!band) {
                for (py::ssize_t i = begin; i < end; ++i) y[i] = elastic_.dsigma_dq2(x[i], isign, e[i]);
                return;
            }
            for (py::ssize_t i = begin; i < end; ++i) {
                const qekit::ValueError d = qekit::dsigma_dq2_band(elastic_, x[i], isign, e[i]);
                y[i] = d.value;
                dy[i] = d.error;
            }
        });
        if (band) return py::make_tuple(out, err);
        return std::move(out);
    }

    py::object sigma(py::handle e_nu, const std::string& method_name, double rtol, bool band, int threads) const {
        const Method method = method_of(method_name);
        check_option("--rtol", qe_tables::number_check(qe_tables::smallest_rtol, qe_tables::Bound::at_least, 0.1),
                     rtol);
        check_threads(threads);
        if (band) check_band();
        const Broadcast b = broadcast({{"e_nu", e_nu}});
        check_energies(b.data(0), b.size);
        DoubleArray out = b.result();
        DoubleArray err = b.result();
        if (b.size == 0) return band ? py::object(py::make_tuple(out, err)) : py::object(std::move(out));
        // qe_tables' sigma table on these energies: the same doubles, 0 at
        // and below the threshold, nan where an integral misses its
        // method's accuracy.
        qe_tables::SigmaRequest request;
        request.models = {config_};
        request.methods = {method};
        request.rtol = rtol;
        request.threads = thread_count(threads);
        request.energies.assign(b.data(0), b.data(0) + b.size);
        request.band = band;
        qe_tables::SigmaOutcome outcome;
        {
            py::gil_scoped_release release;
            outcome = qe_tables::build_sigma_table(request);
        }
        double* y = out.mutable_data();
        double* dy = err.mutable_data();
        for (py::ssize_t i = 0; i < b.size; ++i) {
            const std::vector<double>& row = outcome.table.rows[static_cast<std::size_t>(i)];
            y[i] = row[1];
            if (band) dy[i] = row[2];
        }
        if (!outcome.failures.empty()) {
            const std::string message = std::to_string(outcome.failures.size()) + " of " + std::to_string(b.size) +
                                        " values of sigma are nan; the first: " + outcome.failures.front();
            if (PyErr_WarnEx(PyExc_RuntimeWarning, message.c_str(), 1) != 0) throw py::error_already_set();
        }
        if (band) return py::make_tuple(out, err);
        return std::move(out);
    }

    // The columns of qe_tables ff at these Q2, by their names there.
    py::dict form_factors(py::handle Q2, bool band) const {
        if (band) check_band();
        const Broadcast b = broadcast({{"Q2", Q2}});
        check_Q2(b.data(0), b.size);
        // An empty Q2 still needs the table's column names: one point for them.
        const std::vector<double> values =
            b.size > 0 ? std::vector<double>(b.data(0), b.data(0) + b.size) : std::vector<double>{0.0};
        qe_tables::Table table;
        {
            py::gil_scoped_release release;
            table = qe_tables::build_ff_table(config_, values, qe_tables::Spacing::linear, band);
        }
        py::dict result;
        for (std::size_t k = 1; k < table.columns.size(); ++k) {
            DoubleArray column = b.result();
            double* out = column.mutable_data();
            for (py::ssize_t i = 0; i < b.size; ++i) out[i] = table.rows[static_cast<std::size_t>(i)][k];
            result[table.columns[k].name.c_str()] = column;
        }
        return result;
    }

    py::tuple q2_range(py::handle e_nu, int threads) const {
        check_threads(threads);
        const Broadcast b = broadcast({{"e_nu", e_nu}});
        check_energies(b.data(0), b.size);
        DoubleArray lo = b.result(), hi = b.result();
        const double* e = b.data(0);
        double* near = lo.mutable_data();
        double* far = hi.mutable_data();
        for_blocks(b.size, threads, [&](py::ssize_t begin, py::ssize_t end) {
            for (py::ssize_t i = begin; i < end; ++i) {
                near[i] = elastic_.q2_min(e[i]);
                far[i] = elastic_.q2_max(e[i]);
            }
        });
        return py::make_tuple(lo, hi);
    }

private:
    // A band needs the covariance of a z-expansion axial form factor.
    void check_band() const {
        try {
            qe_tables::check_band(config_);
        } catch (const qe_tables::UsageError& e) {
            throw_value_error(e.message);
        }
    }

    ModelConfig config_;
    Elastic elastic_;  // used through its const methods only; copies integrate
};

// The configuration from the keyword arguments, checked as qe_tables checks
// its options, so that no name the model does not know reaches it (the
// model ends the process on one).
ModelConfig make_config(const std::string& nuclear, const std::string& gep, const std::string& gen,
                        const std::string& gmp, const std::string& gmn, double m_A, double g_A, double m_l,
                        const std::optional<std::string>& lepton, bool antineutrino, double g_P,
                        const std::string& axial, const std::optional<double>& V_ud) {
    using qe_tables::Bound;
    ModelConfig c;
    c.nuclear = nuclear;
    c.gep = gep;
    c.gen = gen;
    c.gmp = gmp;
    c.gmn = gmn;
    c.axial = axial;
    // The names first: the model ends the process on a name it does not know.
    if (const std::string m = c.check(); !m.empty()) throw_value_error(m);
    if (const std::string m = qe_tables::check_axial_masses(number_text(m_A)); !m.empty())
        throw_value_error("--ma: " + m);
    check_option("--ga", qe_tables::magnitude_check(qe_tables::largest_coupling), g_A);
    check_option("--gp", qe_tables::magnitude_check(qe_tables::largest_coupling), g_P);
    check_option("--ml", qe_tables::number_check(0.0, Bound::at_least, qe_tables::largest_mass), m_l);
    if (V_ud) {
        check_option("--vud", qe_tables::number_check(0.0, Bound::above, 1.0), *V_ud);
        c.V_ud = *V_ud;
    }
    c.m_A = m_A;
    c.g_A = g_A;
    c.g_P_fact = g_P;
    c.m_l = m_l;
    c.isign = antineutrino ? +1 : -1;
    if (lepton) {
        check_option("--lepton", CLI::IsMember({"e", "mu", "tau"}), *lepton);
        if (m_l != 0.0) throw_value_error("--lepton excludes --ml");
        c.lepton = *lepton;
        c.m_l = qe_tables::lepton_mass(*lepton);
    }
    return c;
}

// A float as Python writes it: "1.05", "0.0", "1e-05".
std::string float_text(double value) {
    std::string text = number_text(value);
    if (text.find_first_of(".eni") == std::string::npos) text += ".0";
    return text;
}

std::string repr(const ModelConfig& c) {
    const auto text = [](const std::string& s) { return "'" + s + "'"; };
    std::string r = "qekit.Model(nuclear=" + text(c.nuclear) + ", gep=" + text(c.gep) + ", gen=" + text(c.gen) +
                    ", gmp=" + text(c.gmp) + ", gmn=" + text(c.gmn) + ", m_A=" + float_text(c.m_A) +
                    ", g_A=" + float_text(c.g_A);
    if (c.lepton.empty())
        r += ", m_l=" + float_text(c.m_l);
    else
        r += ", lepton=" + text(c.lepton);
    r += std::string(", antineutrino=") + (c.isign > 0 ? "True" : "False") + ", g_P=" + float_text(c.g_P_fact) +
         ", axial=" + text(c.axial);
    if (c.V_ud > 0.0) r += ", V_ud=" + float_text(c.V_ud);
    r += ")";
    return r;
}

constexpr const char* model_doc = R"(One configuration of the CCQE model (Llewellyn Smith cross-section).

Keyword arguments (defaults: the testkit configuration), as qe_tables' model options:
  nuclear       nuclear correction: 'one', 'SinghD', 'Gatto'                      (--nuclear)
  gep, gmp      G_E^p, G_M^p: 'dipole', 'Zorv_CS', 'Zorv_CS_HallA', 'Olsson',    (--gep, --gmp)
                'BBBA05', 'Kelly'
  gen           G_E^n: 'zero', 'Krutov', 'Galster', 'Zorv', 'BBBA05', 'Kelly'     (--gen)
  gmn           G_M^n: 'dipole', 'Zorv', 'Kubon', 'Olsson', 'BBBA05', 'Kelly'     (--gmn)
  axial         F_A: 'dipole' (in m_A), 'zexp_deuterium', 'zexp_hydrogen'         (--axial)
                (z expansions with 1-sigma bands: the band=True of the methods)
  m_A           axial mass, GeV, above 0, at most 100 (the dipole's)             (--ma)
  g_A           axial coupling F_A(0), dimensionless, |g_A| <= 100               (--ga)
  m_l           charged-lepton mass, GeV, 0 to 100                               (--ml)
  lepton        'e', 'mu' or 'tau' (PDG masses) instead of m_l; None: m_l         (--lepton)
  antineutrino  False: neutrino (isign -1); True: antineutrino (isign +1)         (--antineutrino)
  g_P           factor on the induced pseudoscalar form factor F_P, |g_P| <= 100 (--gp)
  V_ud          |V_ud| (0 to 1; PDG 2024: 0.97373): G_F^2 times |V_ud|^2;         (--vud)
                None: the model's constant factor 0.9737

A name or number outside its range raises ValueError with qe_tables' message.

The methods take numbers or arrays of any shape, broadcast against each other
by numpy's rules, and return float64 arrays of the broadcast shape (0-d for
scalar arguments).  threads: worker threads, 0 (default) one per core, as
qe_tables --threads; the GIL is released while they run.
Units: energies and masses in GeV, q2 and Q2 = -q2 in GeV^2, dsigma/dq2 in
1e-38 cm^2/GeV^2, sigma in 1e-38 cm^2, form factors dimensionless.)";

}  // namespace

const ModelConfig& config_of(py::handle model) {
    if (!py::isinstance<Model>(model)) throw py::type_error("model: a qekit.Model (or None) was expected");
    return model.cast<const Model&>().config();
}

void bind_model(py::module_& module) {
    py::class_<Model>(module, "Model", model_doc)
        .def(py::init([](const std::string& nuclear, const std::string& gep, const std::string& gen,
                         const std::string& gmp, const std::string& gmn, double m_A, double g_A, double m_l,
                         const std::optional<std::string>& lepton, bool antineutrino, double g_P,
                         const std::string& axial, const std::optional<double>& V_ud) {
                 return Model(
                     make_config(nuclear, gep, gen, gmp, gmn, m_A, g_A, m_l, lepton, antineutrino, g_P, axial, V_ud));
             }),
             py::kw_only(), "nuclear"_a = "SinghD", "gep"_a = "Olsson", "gen"_a = "zero", "gmp"_a = "Olsson",
             "gmn"_a = "Olsson", "m_A"_a = 1.05, "g_A"_a = -1.23, "m_l"_a = 0.0, "lepton"_a = py::none(),
             "antineutrino"_a = false, "g_P"_a = 1.0, "axial"_a = "dipole", "V_ud"_a = py::none())
        .def("dsigma_dq2", &Model::dsigma_dq2, "q2"_a, "e_nu"_a, py::kw_only(), "band"_a = false, "threads"_a = 0,
             R"(dsigma/dq2 in 1e-38 cm^2/GeV^2 at q2 (GeV^2, negative: space-like) and neutrino energy e_nu (GeV).

Times the nuclear correction.  1e-15 outside the allowed range of q2 and at or
below the threshold, as the C++ model.  |q2| <= 1e4 GeV^2; e_nu 0 or 1e-6 to
1e6 GeV.  band=True (z-expansion axial form factor only): the tuple (value,
1-sigma error) from the covariance of the expansion's coefficients.)")
        .def("sigma", &Model::sigma, "e_nu"_a, "method"_a = "adaptive", "rtol"_a = 1e-6, py::kw_only(),
             "band"_a = false, "threads"_a = 0,
             R"(Total cross-section sigma in 1e-38 cm^2 at neutrino energy e_nu (GeV: 0, or
1e-6 to 1e6).

method 'adaptive': GSL's adaptive 31-point Gauss-Kronrod rule to relative
tolerance rtol (1e-8 to 0.1); 'trapezoid': the model's trapezoid refinement
to 0.1%; 'midpoint': the model's 20000-interval midpoint sum.  0 at and below
the threshold.  The same doubles as qe_tables sigma --method <method> on the
same energies: a value that misses its method's accuracy (GSL short of rtol;
a fixed rule further than 0.1% resp. 0.01% from an accurate integral) is nan,
with one RuntimeWarning that counts them and names the first.  band=True
(z-expansion axial form factor only): the tuple (sigma, 1-sigma error), the
error from the covariance of the expansion's coefficients, as qe_tables
sigma --band.)")
        .def("form_factors", &Model::form_factors, "Q2"_a, py::kw_only(), "band"_a = false,
             R"(Form factors at Q2 = -q2 (GeV^2, 0 to 1e4), a dict of arrays (all dimensionless):
G_E_p, G_E_n, G_M_p, G_M_n (Sachs), F_1_V (isovector Dirac), xiF_2_V (isovector
Pauli times xi = mu_p - mu_n), F_A (axial), F_P (induced pseudoscalar), and
muGEp_over_GMp = mu_p G_E^p/G_M^p; the columns of qe_tables ff.  band=True
(z-expansion axial form factor only) adds F_A_err, the 1-sigma error of F_A.)")
        .def("q2_range", &Model::q2_range, "e_nu"_a, py::kw_only(), "threads"_a = 0,
             R"(Allowed range of q2 (GeV^2) at neutrino energy e_nu (GeV, 0 or 1e-6 to 1e6): the tuple
(q2_min, q2_max) of arrays, q2_min the end nearest zero (forward scattering),
q2_max the most negative (backward); q2_max <= q2 <= q2_min.  Both 1e-15 at
and below the threshold.)")
        .def_property_readonly("threshold", &Model::threshold,
                               "Threshold neutrino energy in GeV: m_l + m_l^2/(2 M), M = 0.939 GeV.")
        .def_property_readonly(
            "nuclear", [](const Model& m) { return m.config().nuclear; }, "Nuclear correction name.")
        .def_property_readonly(
            "gep", [](const Model& m) { return m.config().gep; }, "G_E^p parametrization name.")
        .def_property_readonly(
            "gen", [](const Model& m) { return m.config().gen; }, "G_E^n parametrization name.")
        .def_property_readonly(
            "gmp", [](const Model& m) { return m.config().gmp; }, "G_M^p parametrization name.")
        .def_property_readonly(
            "gmn", [](const Model& m) { return m.config().gmn; }, "G_M^n parametrization name.")
        .def_property_readonly(
            "m_A", [](const Model& m) { return m.config().m_A; }, "Axial mass, GeV.")
        .def_property_readonly(
            "g_A", [](const Model& m) { return m.config().g_A; }, "Axial coupling F_A(0).")
        .def_property_readonly(
            "m_l", [](const Model& m) { return m.config().m_l; }, "Charged-lepton mass, GeV.")
        .def_property_readonly(
            "lepton",
            [](const Model& m) -> std::optional<std::string> {
                if (m.config().lepton.empty()) return std::nullopt;
                return m.config().lepton;
            },
            "'e', 'mu', 'tau', or None when the mass was given as m_l.")
        .def_property_readonly(
            "antineutrino", [](const Model& m) { return m.config().isign > 0; }, "True for antineutrino scattering.")
        .def_property_readonly(
            "g_P", [](const Model& m) { return m.config().g_P_fact; }, "Factor on F_P.")
        .def_property_readonly(
            "axial", [](const Model& m) { return m.config().axial; }, "Axial form factor name.")
        .def_property_readonly(
            "V_ud",
            [](const Model& m) -> std::optional<double> {
                if (m.config().V_ud > 0.0) return m.config().V_ud;
                return std::nullopt;
            },
            "|V_ud| on G_F^2, or None for the model's constant 0.9737.")
        .def(
            "describe", [](const Model& m) { return m.config().describe(); },
            "The configuration as the header lines of qe_tables' tables (list of str).")
        .def("__repr__", [](const Model& m) { return repr(m.config()); });
}

}  // namespace qekit_python
