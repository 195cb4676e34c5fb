// Model.cpp: class qekit.Model, one configuration of the CCQE model with
// vectorised methods over numpy arrays.
//
// Every value is the double the C++ code gives for the same inputs: the
// methods call Elastic (model/Kit.h) on each element, and sigma builds
// the engine's sigma values (compute/Tables.h) on the given energies.  With
// nuclear "rfg" they call the relativistic Fermi gas (model/Rfg.h) and its
// sigma values (compute/FermiGasTables.h), as qe_tables --nuclear rfg does.
//
// One sign convention, as the command line's: every method takes the
// four-momentum transfer as Q2 = -q2 >= 0 (GeV^2), and the model's q2 is
// 0 - Q2.  Outside the kinematic range the cross-section is 0, where the
// C++ model returns its marker very_small.  Messages name the Python
// keyword of the argument.
#include <pybind11/stl.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "Arrays.h"
#include "Bindings.h"
#include "Checks.h"
#include "ModelBinding.h"
#include "qekit/compute/Config.h"
#include "qekit/compute/FermiGasTables.h"
#include "qekit/compute/MuonTables.h"
#include "qekit/compute/Tables.h"
#include "qekit/confront/AxialFit.h"
#include "qekit/model/Band.h"

namespace qekit_python {

namespace {

using namespace pybind11::literals;
using compute::ModelConfig;

using compute::Method;

Method method_of(const std::string& name) {
    check_member("method", name, {"trapezoid", "midpoint", "adaptive"});
    return name == "adaptive" ? Method::adaptive : name == "midpoint" ? Method::midpoint : Method::trapezoid;
}

// The Fermi gas's integrals are verified up to qe_tables' highest energy of
// --nuclear rfg (100 GeV): energies above it are refused, not extrapolated.
void check_gas_energies(const double* e_nu, py::ssize_t size) {
    for (py::ssize_t i = 0; i < size; ++i) {
        if (compute::within_fermi_gas_energy(e_nu[i])) continue;
        std::string where = "e_nu";
        if (size > 1) where += "[" + std::to_string(i) + "]";
        throw_value_error(where + ": " + number_text(e_nu[i]) + " GeV: nuclear='rfg' is verified up to " +
                          number_text(compute::highest_fermi_gas_energy) + " GeV");
    }
}

// Whether q2 (GeV^2) lies in the allowed range at e_nu (GeV), the test
// Elastic::dsigma_dq2 makes before it holds the value at very_small.
bool in_range(const Elastic& model, double q2, double e_nu) {
    return !(e_nu <= model.e_min()) && !(q2 > model.q2_min(e_nu)) && !(q2 < model.q2_max(e_nu));
}

// The free nucleon's dsigma/dq2 (1e-38 cm^2/GeV^2) at Q2 = -q2 >= 0 (GeV^2),
// with its 1-sigma error when band: 0 outside the range.  The range is
// looked at only where the model gives its marker, which an allowed point
// could give only by a coincidence of every digit.
qekit::ValueError free_dsigma(const Elastic& model, double Q2, int isign, double e_nu, bool band) {
    const double q2 = 0.0 - Q2;
    const qekit::ValueError d = band ? qekit::dsigma_dq2_band(model, q2, isign, e_nu)
                                     : qekit::ValueError{model.dsigma_dq2(q2, isign, e_nu), 0.0};
    if (d.value == qekit::very_small && !in_range(model, q2, e_nu)) return {0.0, 0.0};
    return d;
}

const char* const band_with_gas = "band=True is not available with nuclear='rfg'";

// The C++ side of qekit.IntegrationError (never thrown; the type pybind11 names).
struct IntegrationFailure {};

// qekit.IntegrationError (a RuntimeError): raised for values whose integral
// missed its accuracy, unless the caller accepts nan there.
PyObject* integration_error = nullptr;

// The failures of a call: none, or, with accept_nan, one RuntimeWarning
// counting them and naming the first (those values are nan); without it,
// qekit.IntegrationError with the same words.
void report_failures(const std::vector<std::string>& failures, std::size_t total, const std::string& what,
                     bool accept_nan) {
    if (failures.empty()) return;
    const std::string message = std::to_string(failures.size()) + " of " + std::to_string(total) + " values of " +
                                what + " are nan; the first: " + failures.front();
    if (accept_nan) {
        if (PyErr_WarnEx(PyExc_RuntimeWarning, message.c_str(), 1) != 0) throw py::error_already_set();
        return;
    }
    PyErr_SetString(integration_error, (message + " (accept_nan=True returns them as nan)").c_str());
    throw py::error_already_set();
}

class Model {
public:
    explicit Model(const ModelConfig& config) : config_(config), elastic_(config.make_elastic()) {}

    const ModelConfig& config() const { return config_; }
    double threshold() const { return elastic_.e_min(); }

    py::object dsigma_dq2(py::handle Q2, py::handle e_nu, bool band, int threads) const {
        check_threads(threads);
        if (band && config_.fermi_gas()) throw_value_error(band_with_gas);
        if (band) check_band();
        const Broadcast b = broadcast({{"Q2", Q2}, {"e_nu", e_nu}});
        check_Q2("Q2", b.data(0), b.size);
        check_energies(b.data(1), b.size);
        if (config_.fermi_gas()) {
            // dsigma/dQ2 per target nucleon, 0 where no nucleon can react.
            check_gas_energies(b.data(1), b.size);
            return gas_map(b, threads, [](const rfg::FermiGas& gas, double x, int isign, double e) {
                return gas.dsigma_dQ2(x, isign, e);
            });
        }
        DoubleArray out = b.result();
        DoubleArray err = b.result();
        const double* x = b.data(0);
        const double* e = b.data(1);
        double* y = out.mutable_data();
        double* dy = err.mutable_data();
        const int isign = config_.isign;
        for_blocks(b.size, threads, [&](py::ssize_t begin, py::ssize_t end) {
            for (py::ssize_t i = begin; i < end; ++i) {
                const qekit::ValueError d = free_dsigma(elastic_, x[i], isign, e[i], band);
                y[i] = d.value;
                dy[i] = d.error;
            }
        });
        if (band) return py::make_tuple(out, err);
        return std::move(out);
    }

    // dsigma/dQ2_QE of the Fermi gas, Q2_QE reconstructed from the muon as
    // MiniBooNE does (qe_tables dsigma --variable Q2QE).
    DoubleArray dsigma_dq2qe(py::handle Q2qe, py::handle e_nu, int threads) const {
        if (!config_.fermi_gas()) throw_value_error("dsigma_dq2qe needs nuclear='rfg'");
        check_threads(threads);
        const Broadcast b = broadcast({{"Q2qe", Q2qe}, {"e_nu", e_nu}});
        check_Q2("Q2qe", b.data(0), b.size);
        check_energies(b.data(1), b.size);
        check_gas_energies(b.data(1), b.size);
        return gas_map(b, threads, [](const rfg::FermiGas& gas, double x, int isign, double e) {
            return gas.dsigma_dQ2QE(x, isign, e);
        });
    }

    py::object sigma(py::handle e_nu, const std::string& method_name, double rtol, bool band, int threads,
                     bool accept_nan) const {
        const Method method = method_of(method_name);
        if (config_.fermi_gas()) {
            if (band) throw_value_error(band_with_gas);
            if (method != Method::adaptive)
                throw_value_error("method='" + method_name +
                                  "' is a free-nucleon rule: nuclear='rfg' integrates adaptively");
        }
        check_range("rtol", rtol, {compute::smallest_rtol, compute::Bound::at_least, 0.1});
        check_threads(threads);
        if (band) check_band();
        const Broadcast b = broadcast({{"e_nu", e_nu}});
        check_energies(b.data(0), b.size);
        if (config_.fermi_gas()) check_gas_energies(b.data(0), b.size);
        DoubleArray out = b.result();
        DoubleArray err = b.result();
        if (b.size == 0) return band ? py::object(py::make_tuple(out, err)) : py::object(std::move(out));
        // The engine's sigma on these energies, as qe_tables' sigma table
        // takes them: the same doubles, 0 at and below the threshold, nan
        // where an integral misses its method's accuracy.
        compute::SigmaRequest request;
        request.models = {config_};
        request.methods = {method};
        request.rtol = rtol;
        request.threads = thread_count(threads);
        request.energies.assign(b.data(0), b.data(0) + b.size);
        request.band = band;
        compute::SigmaValues values;
        interruptible([&] {
            values = config_.fermi_gas() ? compute::fermi_gas_sigma_values(request) : compute::sigma_values(request);
        });
        std::copy(values.sigma.at(0).begin(), values.sigma.at(0).end(), out.mutable_data());
        if (band) std::copy(values.error.at(0).begin(), values.error.at(0).end(), err.mutable_data());
        report_failures(values.failures, static_cast<std::size_t>(b.size), "sigma", accept_nan);
        if (band) return py::make_tuple(out, err);
        return std::move(out);
    }

    // The columns of qe_tables ff at these Q2, by their names there, each
    // value as Elastic gives it at q2 = 0 - Q2.
    py::dict form_factors(py::handle Q2, bool band, int threads) const {
        check_threads(threads);
        if (band) check_band();
        const Broadcast b = broadcast({{"Q2", Q2}});
        check_Q2("Q2", b.data(0), b.size);
        constexpr std::size_t n_columns = compute::form_factor_count;
        constexpr std::size_t F_A_err = compute::F_A_err_index;
        std::vector<DoubleArray> columns;
        std::vector<double*> out;
        for (std::size_t k = 0; k < n_columns; ++k) {
            columns.push_back(b.result());
            out.push_back(columns.back().mutable_data());
        }
        const double* x = b.data(0);
        // mu_p G_E^p/G_M^p in units of the moment that normalises G_M^p.
        const double moment = compute::proton_moment_of(config_.gmp);
        for_blocks(b.size, threads, [&](py::ssize_t begin, py::ssize_t end) {
            for (py::ssize_t i = begin; i < end; ++i) {
                const compute::FormFactorValues values = compute::form_factors_at(elastic_, moment, x[i], band);
                for (std::size_t k = 0; k < n_columns; ++k) out[k][i] = values[k];
            }
        });
        py::dict result;
        for (std::size_t k = 0; k < n_columns; ++k)
            if (k != F_A_err || band) result[compute::form_factor_names()[k]] = columns[k];
        return result;
    }

    // (Q2_min, Q2_max) in GeV^2, Q2_min nearest zero; both 0 where the range
    // is empty (at and below the threshold).
    py::tuple q2_range(py::handle e_nu, int threads) const {
        check_threads(threads);
        const Broadcast b = broadcast({{"e_nu", e_nu}});
        check_energies(b.data(0), b.size);
        DoubleArray lo = b.result(), hi = b.result();
        const double* e = b.data(0);
        double* near = lo.mutable_data();
        double* far = hi.mutable_data();
        if (config_.fermi_gas()) {
            check_gas_energies(b.data(0), b.size);
            const rfg::FermiGas gas(elastic_, config_.gas);
            const int isign = config_.isign;
            for_blocks(b.size, threads, [&](py::ssize_t begin, py::ssize_t end) {
                for (py::ssize_t i = begin; i < end; ++i) {
                    const rfg::Interval r = gas.q2_range(isign, e[i]);
                    near[i] = r.empty() ? 0.0 : r.lo;
                    far[i] = r.empty() ? 0.0 : r.hi;
                }
            });
            return py::make_tuple(lo, hi);
        }
        for_blocks(b.size, threads, [&](py::ssize_t begin, py::ssize_t end) {
            for (py::ssize_t i = begin; i < end; ++i) {
                const bool open = !(e[i] <= elastic_.e_min());
                near[i] = open ? 0.0 - elastic_.q2_min(e[i]) : 0.0;
                far[i] = open ? 0.0 - elastic_.q2_max(e[i]) : 0.0;
            }
        });
        return py::make_tuple(lo, hi);
    }

    // Cross-sections in the muon's T and cos theta (qe_tables d2sigma):
    // kind 0 d2sigma/dT dcos on the grid T x cos (shape (len(T), len(cos))),
    // kind 1 dsigma/dT at T, kind 2 dsigma/dcos at cos; at e_nu, or averaged
    // over the flux (segments e_lo, e_hi, phi_lo, phi_hi) up to e_max when
    // flux_e_lo is not empty.  The same engine as the command line.
    DoubleArray muon(int kind, const std::vector<double>& T, const std::vector<double>& cos_theta, double e_nu,
                     const std::vector<double>& flux_e_lo, const std::vector<double>& flux_e_hi,
                     const std::vector<double>& flux_phi_lo, const std::vector<double>& flux_phi_hi, double e_max,
                     double rtol, int threads, bool accept_nan) const {
        check_threads(threads);
        check_range("rtol", rtol, {compute::smallest_rtol, compute::Bound::at_least, 0.1});
        for (std::size_t i = 0; i < T.size(); ++i)
            if (!(T[i] >= 0.0 && T[i] <= 1e6))
                throw_value_error("T[" + std::to_string(i) + "]: " + number_text(T[i]) + " must be 0 to 1e6 GeV");
        for (std::size_t i = 0; i < cos_theta.size(); ++i)
            if (!(std::fabs(cos_theta[i]) <= 1.0))
                throw_value_error("cos[" + std::to_string(i) + "]: " + number_text(cos_theta[i]) + " must be -1 to 1");
        compute::MuonSource source;
        const bool averaged = !flux_e_lo.empty();
        if (averaged) {
            check_energies(&e_max, 1);
            if (config_.fermi_gas()) check_gas_energies(&e_max, 1);
            source.e_max = e_max;
            double weight = 0.0;
            for (std::size_t i = 0; i < flux_e_lo.size(); ++i) {
                const double a = flux_e_lo[i], b = flux_e_hi.at(i), pa = flux_phi_lo.at(i), pb = flux_phi_hi.at(i);
                if (!(std::isfinite(a) && std::isfinite(b) && b > a && a >= 0.0 && pa >= 0.0 && pb >= 0.0 &&
                      std::isfinite(pa) && std::isfinite(pb)))
                    throw_value_error("flux segment " + std::to_string(i) +
                                      ": needs 0 <= e_lo < e_hi and phi >= 0, all finite");
                if (a < e_max) weight += pa + pb;
                source.flux.push_back({a, b, pa, pb});
            }
            if (!(weight > 0.0)) throw_value_error("flux: no weight below e_max = " + number_text(e_max) + " GeV");
        } else {
            check_energies(&e_nu, 1);
            if (config_.fermi_gas()) check_gas_energies(&e_nu, 1);
            if (!(e_nu > elastic_.e_min()))
                throw_value_error("e_nu: " + number_text(e_nu) + " GeV is not above the threshold " +
                                  number_text(elastic_.e_min()) + " GeV");
            source.e_nu = e_nu;
        }
        if (kind == 0 && !config_.fermi_gas())
            throw_value_error(
                "the free nucleon's d2sigma/dT dcos is a delta function in T (two-body kinematics): use "
                "nuclear='rfg', or dsigma_dt / dsigma_dcos");
        compute::MuonValues v;
        interruptible([&] {
            const int n = thread_count(threads);
            v = kind == 0   ? compute::d2sigma_dtdcos_grid(config_, T, cos_theta, source, rtol, n)
                : kind == 1 ? compute::dsigma_dt_values(config_, T, source, rtol, n)
                            : compute::dsigma_dcos_values(config_, cos_theta, source, rtol, n);
        });
        report_failures(v.failures, v.values.size(),
                        kind == 0   ? "d2sigma/dT dcos"
                        : kind == 1 ? "dsigma/dT"
                                    : "dsigma/dcos",
                        accept_nan);
        std::vector<py::ssize_t> shape;
        if (kind == 0)
            shape = {static_cast<py::ssize_t>(T.size()), static_cast<py::ssize_t>(cos_theta.size())};
        else
            shape = {static_cast<py::ssize_t>(v.values.size())};
        DoubleArray out(shape);
        std::copy(v.values.begin(), v.values.end(), out.mutable_data());
        return out;
    }

private:
    // f(gas, x, isign, e_nu) on every broadcast pair (x, e_nu), the GIL
    // released.  The gas is made here: it points at elastic_, which moves
    // with the Model; its evaluations are const and keep no state, so the
    // threads share it.
    template <class F>
    DoubleArray gas_map(const Broadcast& b, int threads, F f) const {
        DoubleArray out = b.result();
        const double* x = b.data(0);
        const double* e = b.data(1);
        double* y = out.mutable_data();
        const rfg::FermiGas gas(elastic_, config_.gas);
        const int isign = config_.isign;
        for_blocks(b.size, threads, [&](py::ssize_t begin, py::ssize_t end) {
            for (py::ssize_t i = begin; i < end; ++i) y[i] = f(gas, x[i], isign, e[i]);
        });
        return out;
    }

    // A band needs the covariance of a z-expansion axial form factor (as
    // qe_tables::check_band).
    void check_band() const {
        if (config_.axial == "dipole")
            throw_value_error(
                "band=True needs a z-expansion axial form factor (axial='zexp_deuterium' or 'zexp_hydrogen'): the "
                "dipole has no covariance");
        if (config_.general_zexp() && !config_.axial_source.empty() && config_.zexp_cov.empty())
            throw_value_error("band=True needs a covariance of the z-expansion coefficients: " + config_.axial_source +
                              " has none (its Hessian was not positive definite)");
        if (config_.general_zexp() && config_.zexp_cov.empty())
            throw_value_error(
                "band=True needs a covariance of the z-expansion coefficients: axial='zexp_deuterium' and "
                "'zexp_hydrogen' have one, axial='zexp' (coefficients given by zexp_a) has none");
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
                        const std::string& axial, const std::optional<double>& V_ud, const std::optional<double>& p_F,
                        const std::optional<double>& E_B, const std::optional<double>& kappa,
                        const compute::ModelRequest& zexp) {
    compute::ModelRequest r;
    r.nuclear = nuclear;
    r.gep = gep;
    r.gen = gen;
    r.gmp = gmp;
    r.gmn = gmn;
    r.axial = axial;
    r.m_A = m_A;
    r.g_A = g_A;
    r.g_P = g_P;
    r.m_l = m_l;
    // m_l defaults to 0: a lepton excludes a mass other than that.
    r.m_l_given = m_l != 0.0;
    r.lepton = lepton;
    r.antineutrino = antineutrino;
    r.V_ud = V_ud;
    r.p_F = p_F;
    r.E_B = E_B;
    r.kappa = kappa;
    r.kmax = zexp.kmax;
    r.t_cut = zexp.t_cut;
    r.t0 = zexp.t0;
    r.sum_rules = zexp.sum_rules;
    r.zexp_a = zexp.zexp_a;
    r.axial_fit = zexp.axial_fit;
    // g_A defaults to -1.23: an expansion from a fit excludes another value.
    r.g_A_given = g_A != compute::ModelConfig{}.g_A;
    // One check for every face: the names first (the model ends the process
    // on a name it does not know), then the numbers, then the rules between
    // the fields.
    if (const auto problem = compute::check(r)) raise_config_problem(*problem);
    return compute::config_of(r);
}

// The axial form factor as given: a registered name (or 'zexp'), the path of
// a fit's JSON file (compute::names_axial_file), or a fit itself (the
// FitResult of qekit.fit, whose `axial` is the JSON file's "axial" object as
// a dict, or that dict).  A fit's expansion goes to `fit`, read by the one
// reader of the files; ValueError "axial: ..." when it cannot be used.
std::string axial_of(const py::object& axial, std::optional<compute::ZexpFit>& fit) {
    if (py::isinstance<py::str>(axial)) {
        const std::string name = axial.cast<std::string>();
        if (!compute::names_axial_file(name)) return name;
        try {
            fit = confront::read_axial_fit(name);
        } catch (const confront::ReadError& e) {
            throw_value_error(std::string("axial: ") + e.what());
        }
        return name;
    }
    py::object object = axial;
    const bool result = py::hasattr(object, "parameters") && py::hasattr(object, "axial");
    if (result) object = object.attr("axial");
    if (object.is_none() && result)
        throw_value_error(
            "axial: the fit has no z expansion of F_A (it fitted m_A, or a named axial form factor): fit the "
            "coefficients of axial='zexp'");
    if (!py::isinstance<py::dict>(object))
        throw py::type_error("axial: a name, the path of a fit's .json file, or a qekit.fit result was expected");
    const std::string text =
        py::module_::import("json").attr("dumps")(py::dict("axial"_a = object)).cast<std::string>();
    try {
        fit = confront::parse_axial_fit(text, "the fit given");
    } catch (const confront::ReadError& e) {
        throw_value_error(std::string("axial: ") + e.what());
    }
    return "zexp";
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
    if (c.fermi_gas())
        r += ", p_F=" + float_text(c.gas.p_F) + ", E_B=" + float_text(c.gas.E_B) + ", kappa=" + float_text(c.gas.kappa);
    if (c.general_zexp()) {
        r += ", kmax=" + std::to_string(c.zexp.kmax) + ", t_cut=" + float_text(c.zexp.t_cut) +
             ", t0=" + float_text(c.zexp.t0) + ", sum_rules=" + (c.zexp.sum_rules ? "True" : "False") + ", zexp_a=[";
        for (std::size_t i = 0; i < c.zexp_a.size(); ++i) r += (i ? ", " : "") + float_text(c.zexp_a[i]);
        r += "]";
    }
    r += ")";
    return r;
}

constexpr const char* model_doc_template = R"(One configuration of the CCQE model (Llewellyn Smith cross-section).

Keyword arguments (defaults: the testkit configuration), as qe_tables' model options:
  nuclear       nuclear correction: 'one', 'SinghD', 'Gatto', or 'rfg', the       (--nuclear)
                relativistic Fermi gas (Smith-Moniz), per target neutron
                (proton for antineutrino), its nucleon the free one of the
                other arguments
  gep           G_E^p (--gep): {gep}
  gmp           G_M^p (--gmp): {gmp}
  gen           G_E^n (--gen): {gen}
  gmn           G_M^n (--gmn): {gmn}
  axial         F_A (--axial): {axial}
                ('dipole' in m_A; the fitted z expansions have 1-sigma bands:
                the band=True of the methods; 'zexp' is one's own, below);
                or the z expansion of a fit with its covariance (bands too):
                the result of qekit.fit(..., model=Model(axial='zexp'), ...),
                or the path of a qe_tables fit --json file ('f.json': a name
                that is not one of the above and ends in .json); its kmax,
                t_cut, t0, sum_rules, zexp_a and g_A are the fit's (any of
                them given too: ValueError, g_A unless equal)
  m_A           axial mass, GeV, above 0, at most 100 (the dipole's)             (--ma)
  g_A           axial coupling F_A(0), dimensionless, |g_A| <= 100               (--ga)
  m_l           charged-lepton mass, GeV, 0 to 100                               (--ml)
  lepton        'e', 'mu' or 'tau' (PDG masses) instead of m_l; None: m_l         (--lepton)
  antineutrino  False: neutrino (isign -1); True: antineutrino (isign +1)         (--antineutrino)
  g_P           factor on the induced pseudoscalar form factor F_P, |g_P| <= 100 (--gp)
  V_ud          |V_ud| (0 to 1; PDG 2024: 0.97373): G_F^2 times |V_ud|^2;         (--vud)
                None: the model's constant factor 0.9737
  p_F           Fermi momentum of 'rfg', GeV, 0.001 to 1 (None: 0.220)  (--pf)
  E_B           binding energy of 'rfg', GeV, 0 to 0.5 (None: 0.034)            (--eb)
  kappa         Pauli-blocking scale of 'rfg', dimensionless, above 0, at most  (--kappa)
                2 (None: 1.0); p_F, E_B, kappa with another nuclear: ValueError
  kmax          highest power of axial='zexp', 5 to 12 with the sum rules,   (--kmax)
                1 to 12 without (None: 8)
  t_cut         cut of axial='zexp', GeV^2, above 0, at most 100              (--tcut)
                (None: 9 m_pi0^2 = 0.16397 GeV^2, m_pi0 of PDG 2024)
  t0            expansion point of axial='zexp', GeV^2, below t_cut, |t0|<=100 (--t0)
                (None: -0.28, Meyer et al. 2016)
  sum_rules     the Q^-4 sum rules of axial='zexp' (None: True)               (--sum-rules)
  zexp_a        free coefficients a_1, a_2, ... of axial='zexp': kmax - 4      (--zexp-a)
                with the sum rules, kmax without; a_0 follows from g_A.
                kmax, t_cut, t0, sum_rules, zexp_a with another axial:
                ValueError

A name or number outside its range raises ValueError with qe_tables' message,
led by the keyword.

The methods take numbers or arrays of any shape, broadcast against each other
by numpy's rules, and return float64 arrays of the broadcast shape (0-d for
scalar arguments); anything but real numbers (None, a string, a complex)
raises TypeError.  threads: worker threads, 0 (default) one per core, as
qe_tables --threads; the GIL is released while they run, and Ctrl-C (a
signal) stops a long call with KeyboardInterrupt.
Units: energies and masses in GeV, Q2 = -q2 >= 0 in GeV^2 everywhere (as on
the command line), dsigma/dQ2 in 1e-38 cm^2/GeV^2, sigma in 1e-38 cm^2, form
factors dimensionless.
With nuclear='rfg' (carbon as MiniBooNE fitted it by default) dsigma_dq2,
sigma and q2_range are the Fermi gas's, the same doubles as qe_tables dsigma
and sigma --nuclear rfg; dsigma_dq2qe gives dsigma/dQ2_QE; e_nu at most
100 GeV; band=True and the fixed rules of sigma are refused.)";

// The docstring with each {slot} replaced by the names the form-factor
// registry lists for it, quoted, in the order of qe_tables --help: a new
// parametrization appears here by its registry row alone.
std::string with_names(std::string doc) {
    const std::pair<const char*, const compute::Vocabulary*> slots[] = {{"{gep}", &compute::gep_names()},
                                                                        {"{gmp}", &compute::gmp_names()},
                                                                        {"{gen}", &compute::gen_names()},
                                                                        {"{gmn}", &compute::gmn_names()},
                                                                        {"{axial}", &compute::axial_names()}};
    for (const auto& [key, vocabulary] : slots) {
        std::string names;
        for (const std::string& name : vocabulary->names) names += (names.empty() ? "'" : ", '") + name + "'";
        doc.replace(doc.find(key), std::string(key).size(), names);
    }
    return doc;
}

}  // namespace

const ModelConfig& config_of(py::handle model) {
    if (!py::isinstance<Model>(model)) throw py::type_error("model: a qekit.Model (or None) was expected");
    return model.cast<const Model&>().config();
}

void bind_model(py::module_& module) {
    static py::exception<IntegrationFailure> error(module, "IntegrationError", PyExc_RuntimeError);
    error.doc() =
        "An integral missed its accuracy: the message counts the values and names the first (its energy, T or "
        "cos, and the failure).  Pass accept_nan=True for nan at those values instead.";
    integration_error = error.ptr();
    static const std::string model_doc = with_names(model_doc_template);
    py::class_<Model>(module, "Model", model_doc.c_str())
        .def(py::init([](const std::string& nuclear, const std::string& gep, const std::string& gen,
                         const std::string& gmp, const std::string& gmn, double m_A, double g_A, double m_l,
                         const std::optional<std::string>& lepton, bool antineutrino, double g_P,
                         const py::object& axial, const std::optional<double>& V_ud, const std::optional<double>& p_F,
                         const std::optional<double>& E_B, const std::optional<double>& kappa,
                         const std::optional<int>& kmax, const std::optional<double>& t_cut,
                         const std::optional<double>& t0, const std::optional<bool>& sum_rules,
                         const std::optional<std::vector<double>>& zexp_a) {
                 compute::ModelRequest zexp;
                 zexp.kmax = kmax;
                 zexp.t_cut = t_cut;
                 zexp.t0 = t0;
                 zexp.sum_rules = sum_rules;
                 zexp.zexp_a = zexp_a;
                 const std::string axial_name = axial_of(axial, zexp.axial_fit);
                 return Model(make_config(nuclear, gep, gen, gmp, gmn, m_A, g_A, m_l, lepton, antineutrino, g_P,
                                          axial_name, V_ud, p_F, E_B, kappa, zexp));
             }),
             py::kw_only(), "nuclear"_a = "SinghD", "gep"_a = "Olsson", "gen"_a = "zero", "gmp"_a = "Olsson",
             "gmn"_a = "Olsson", "m_A"_a = 1.05, "g_A"_a = -1.23, "m_l"_a = 0.0, "lepton"_a = py::none(),
             "antineutrino"_a = false, "g_P"_a = 1.0, "axial"_a = "dipole", "V_ud"_a = py::none(), "p_F"_a = py::none(),
             "E_B"_a = py::none(), "kappa"_a = py::none(), "kmax"_a = py::none(), "t_cut"_a = py::none(),
             "t0"_a = py::none(), "sum_rules"_a = py::none(), "zexp_a"_a = py::none())
        .def("dsigma_dq2", &Model::dsigma_dq2, "Q2"_a, "e_nu"_a, py::kw_only(), "band"_a = false, "threads"_a = 0,
             R"(dsigma/dQ2 in 1e-38 cm^2/GeV^2 at Q2 = -q2 (GeV^2, 0 to 1e4) and neutrino energy e_nu (GeV, 0 or
1e-6 to 1e6).

Times the nuclear correction.  0 outside the allowed range of Q2 (see
q2_range) and at or below the threshold.  nuclear='rfg': the Fermi gas's
dsigma/dQ2 per target nucleon, 0 where no nucleon can react.  band=True
(z-expansion axial form factor only): the tuple (value, 1-sigma error) from
the covariance of the expansion's coefficients.)")
        .def("dsigma_dq2qe", &Model::dsigma_dq2qe, "Q2qe"_a, "e_nu"_a, py::kw_only(), "threads"_a = 0,
             R"(nuclear='rfg' only: dsigma/dQ2_QE in 1e-38 cm^2/GeV^2 per target nucleon at
Q2qe (GeV^2, 0 to 1e4) and e_nu (GeV, 0 or 1e-6 to 100), as qe_tables dsigma
--variable Q2QE.  Q2_QE is reconstructed from the muon alone as MiniBooNE
does (struck nucleon at rest, E_B = 0.034 GeV; PRD 81 (2010) 092005).)")
        .def("sigma", &Model::sigma, "e_nu"_a, "method"_a = "adaptive", "rtol"_a = 1e-6, py::kw_only(),
             "band"_a = false, "threads"_a = 0, "accept_nan"_a = false,
             R"(Total cross-section sigma in 1e-38 cm^2 at neutrino energy e_nu (GeV: 0, or
1e-6 to 1e6).

method 'adaptive': GSL's adaptive 31-point Gauss-Kronrod rule to relative
tolerance rtol (1e-8 to 0.1); 'trapezoid': the model's trapezoid refinement
to 0.1%; 'midpoint': the model's 20000-interval midpoint sum.  0 at and below
the threshold.  nuclear='rfg': the Fermi gas's sigma per target nucleon,
'adaptive' only (in Q2 by GSL, in omega by Gauss-Legendre), 0 where no
nucleon can react.  The same doubles as qe_tables sigma --method <method> on the
same energies: a value that misses its method's accuracy (GSL short of rtol;
a fixed rule further than 0.1% resp. 0.01% from an accurate integral) raises
qekit.IntegrationError (a RuntimeError) that counts them and names the
first; with accept_nan=True those values are nan instead, with one
RuntimeWarning saying the same.  band=True
(z-expansion axial form factor only): the tuple (sigma, 1-sigma error), the
error from the covariance of the expansion's coefficients, as qe_tables
sigma --band.)")
        .def("form_factors", &Model::form_factors, "Q2"_a, py::kw_only(), "band"_a = false, "threads"_a = 0,
             R"(Form factors at Q2 = -q2 (GeV^2, 0 to 1e4), a dict of arrays (all dimensionless):
G_E_p, G_E_n, G_M_p, G_M_n (Sachs), F_1_V (isovector Dirac), xiF_2_V (isovector
Pauli times xi = mu_p - mu_n), F_A (axial), F_P (induced pseudoscalar), and
muGEp_over_GMp = mu_p G_E^p/G_M^p; the columns of qe_tables ff.  band=True
(z-expansion axial form factor only) adds F_A_err, the 1-sigma error of F_A,
after F_A.)")
        .def("q2_range", &Model::q2_range, "e_nu"_a, py::kw_only(), "threads"_a = 0,
             R"(Allowed range of Q2 = -q2 (GeV^2) at neutrino energy e_nu (GeV, 0 or 1e-6 to 1e6): the
tuple (Q2_min, Q2_max) of arrays, Q2_min the end nearest zero (forward
scattering), Q2_max the largest (backward); Q2_min <= Q2 <= Q2_max.  Both 0
at and below the threshold, where no Q2 is allowed.  nuclear='rfg': the range
where the Fermi gas can react, both 0 where it cannot.)")
        .def("_muon", &Model::muon, "kind"_a, "T"_a, "cos"_a, "e_nu"_a, "flux_e_lo"_a, "flux_e_hi"_a, "flux_phi_lo"_a,
             "flux_phi_hi"_a, "e_max"_a, "rtol"_a, "threads"_a, "accept_nan"_a,
             "Cross-sections in the muon's T and cos theta; use qekit.d2sigma_dtdcos, qekit.dsigma_dt, "
             "qekit.dsigma_dcos.")
        .def_property_readonly("threshold", &Model::threshold,
                               "Threshold neutrino energy in GeV: m_l + m_l^2/(2 M), M = 0.939 GeV (the free "
                               "nucleon's, also with nuclear='rfg').")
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
            "zexp_a",
            [](const Model& m) -> std::optional<std::vector<double>> {
                if (!m.config().general_zexp()) return std::nullopt;
                return m.config().zexp_a;
            },
            "Free coefficients a_1..a_N of axial='zexp'; None for another axial form factor.")
        .def_property_readonly(
            "V_ud",
            [](const Model& m) -> std::optional<double> {
                if (m.config().V_ud > 0.0) return m.config().V_ud;
                return std::nullopt;
            },
            "|V_ud| on G_F^2, or None for the model's constant 0.9737.")
        .def_property_readonly(
            "p_F",
            [](const Model& m) -> std::optional<double> {
                if (!m.config().fermi_gas()) return std::nullopt;
                return m.config().gas.p_F;
            },
            "Fermi momentum of nuclear='rfg', GeV; None for another nuclear correction.")
        .def_property_readonly(
            "E_B",
            [](const Model& m) -> std::optional<double> {
                if (!m.config().fermi_gas()) return std::nullopt;
                return m.config().gas.E_B;
            },
            "Binding energy of nuclear='rfg', GeV; None for another nuclear correction.")
        .def_property_readonly(
            "kappa",
            [](const Model& m) -> std::optional<double> {
                if (!m.config().fermi_gas()) return std::nullopt;
                return m.config().gas.kappa;
            },
            "Pauli-blocking scale of nuclear='rfg'; None for another nuclear correction.")
        .def(
            "describe", [](const Model& m) { return m.config().describe(); },
            "The configuration as the header lines of qe_tables' tables (list of str).")
        .def("__repr__", [](const Model& m) { return repr(m.config()); });
}

}  // namespace qekit_python
