// Model.cpp: class qekit.Model, one configuration of the CCQE model with
// vectorised methods over numpy arrays.
//
// Every value is the double the C++ code gives for the same inputs: the
// methods ask the cross-section model built once from the configuration
// (compute/CrossSectionModel.h: the free nucleon, or the relativistic Fermi
// gas of nuclear "rfg") on each element, and sigma builds the engine's sigma
// values (compute/Tables.h) on the given energies, as qe_tables does; what
// the model cannot compute is refused by its capabilities.
//
// One sign convention, as the command line's: every method takes the
// four-momentum transfer as Q2 = -q2 >= 0 (GeV^2), and the model's q2 is
// 0 - Q2.  Outside the kinematic range the cross-section is 0, where the
// C++ model returns its marker very_small.  Messages name the Python
// keyword of the argument.
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "Arrays.h"
#include "Bindings.h"
#include "Checks.h"
#include "ModelBinding.h"
#include "qekit/compute/Config.h"
#include "qekit/compute/MuonTables.h"
#include "qekit/compute/NuclearModels.h"
#include "qekit/compute/Tables.h"
#include "qekit/confront/AxialFit.h"
#include "qekit/fields/ModelRequest.h"
#include "qekit/fields/Table.h"
#include "qekit/model/Band.h"

namespace qekit_python {

namespace {

using namespace pybind11::literals;
using compute::ModelConfig;

using compute::Method;

// The name must be checked before it is mapped: the last branch takes whatever is left as
// trapezoid, so an unknown name would otherwise select that rule without a word.
Method method_of(const std::string& name) {
    check_member("method", name, {"trapezoid", "midpoint", "adaptive"});
    return name == "adaptive" ? Method::adaptive : name == "midpoint" ? Method::midpoint : Method::trapezoid;
}

// dsigma/dQ2 (1e-38 cm^2/GeV^2) at Q2 = -q2 >= 0 (GeV^2), with its 1-sigma
// error when band: 0 outside the range, where the free nucleon gives its
// marker very_small.  The range is looked at only where the model gives the
// marker, which an allowed point could give only by a coincidence of every
// digit.
qekit::ValueError dsigma_or_zero(const compute::CrossSectionModel& model, double Q2, double e_nu, bool band) {
    const qekit::ValueError d =
        band ? model.dsigma_dQ2_band(Q2, e_nu) : qekit::ValueError{model.dsigma_dQ2(Q2, e_nu), 0.0};
    if (d.value == qekit::very_small && !model.in_q2_range(Q2, e_nu)) return {0.0, 0.0};
    return d;
}

// The values of a muon variable (T or cos), in the order of the flattened
// array; its shape appended to `shape`.
std::vector<double> points(py::handle value, const char* keyword, std::vector<py::ssize_t>& shape) {
    const Broadcast b = broadcast({{keyword, value}});
    shape.insert(shape.end(), b.shape.begin(), b.shape.end());
    return std::vector<double>(b.data(0), b.data(0) + b.size);
}

// The names of the form factors, compute::form_factor_names as the keys of
// form_factors' dict, made once (bind_model) and kept for the
// interpreter's life.
std::array<py::handle, compute::form_factor_count> form_factor_keys;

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
    explicit Model(const ModelConfig& config)
        : config_(config),
          model_(compute::make_cross_section_model(config)),
          capabilities_(model_->capabilities()),
          moment_(compute::proton_moment_of(config.gmp)) {}

    const ModelConfig& config() const { return config_; }
    const compute::CrossSectionModel& model() const { return *model_; }
    double threshold() const { return model_->nucleon().e_min(); }

    py::object dsigma_dq2(Numbers Q2, Numbers e_nu, Flag band_flag, Integer thread_number) const {
        const Broadcast b = broadcast({{"Q2", Q2}, {"e_nu", e_nu}});
        const bool band = flag(band_flag, "band");
        const int threads = thread_argument(thread_number);
        if (band && !capabilities_.band) refuse_band();
        if (band) check_band();
        check_elements("Q2", b.data(0), b.size, compute::q2_low_range);
        check_energies("e_nu", b.data(1), b.size);
        check_verified_energies(*model_, capabilities_, "e_nu", b.data(1), b.size);
        Values out = b.result();
        Values err = band ? b.result() : Values();  // the errors only with the band
        const double* x = b.data(0);
        const double* e = b.data(1);
        double* y = out.mutable_data();
        double* dy = err.mutable_data();
        const compute::CrossSectionModel& model = *model_;
        for_blocks(b.size, threads, [&](py::ssize_t begin, py::ssize_t end) {
            for (py::ssize_t i = begin; i < end; ++i) {
                const qekit::ValueError d = dsigma_or_zero(model, x[i], e[i], band);
                y[i] = d.value;
                if (band) dy[i] = d.error;
            }
        });
        if (band) return py::make_tuple(result(out), result(err));
        return result(out);
    }

    // dsigma/dQ2_QE of the Fermi gas, Q2_QE reconstructed from the muon as
    // MiniBooNE does (qe_tables dsigma --variable Q2QE).
    py::object dsigma_dq2qe(Numbers Q2qe, Numbers e_nu, Integer thread_number) const {
        const Broadcast b = broadcast({{"Q2qe", Q2qe}, {"e_nu", e_nu}});
        const int threads = thread_argument(thread_number);
        if (!capabilities_.q2qe)
            throw_value_error("dsigma_dq2qe needs " +
                              nuclear_keyword_with([](const compute::Capabilities& c) { return c.q2qe; }));
        check_elements("Q2qe", b.data(0), b.size, compute::q2_low_range);
        check_energies("e_nu", b.data(1), b.size);
        check_verified_energies(*model_, capabilities_, "e_nu", b.data(1), b.size);
        return result(map(b, threads, [](const compute::CrossSectionModel& model, double x, double e) {
            return model.dsigma_dQ2QE(x, e, rfg::E_B_miniboone, 1e-6);
        }));
    }

    py::object sigma(Numbers e_nu, Text method_text, Number rtol_number, Flag band_flag, Integer thread_number,
                     Flag accept_nan_flag) const {
        const Broadcast b = broadcast({{"e_nu", e_nu}});
        const std::string method_name = text(method_text, "method");
        const double rtol = rtol_argument(rtol_number);
        const bool band = flag(band_flag, "band");
        const int threads = thread_argument(thread_number);
        const bool accept_nan = flag(accept_nan_flag, "accept_nan");
        const Method method = method_of(method_name);
        const compute::Capabilities& can = capabilities_;
        if (band && !can.band) refuse_band();
        if (!can.offers(method))
            throw_value_error("method='" + method_name + "' is a free-nucleon rule: nuclear='" + config_.nuclear +
                              "' integrates adaptively");
        if (band) check_band();
        check_energies("e_nu", b.data(0), b.size);
        check_verified_energies(*model_, capabilities_, "e_nu", b.data(0), b.size);
        Values out = b.result();
        Values err = b.result();
        if (b.size == 0) return band ? py::object(py::make_tuple(result(out), result(err))) : result(out);
        // The engine's sigma on these energies, as qe_tables' sigma table
        // takes them: the same doubles, 0 at and below the threshold, nan
        // where an integral misses its method's accuracy.
        compute::SigmaRequest request;
        request.models = {config_};
        request.methods = {method};
        request.rtol = rtol;
        request.threads = thread_count(threads, static_cast<std::size_t>(b.size));
        request.energies.assign(b.data(0), b.data(0) + b.size);
        request.band = band;
        compute::SigmaValues values;
        interruptible([&] { values = compute::sigma_values(request); });
        std::copy(values.sigma.at(0).begin(), values.sigma.at(0).end(), out.mutable_data());
        if (band) std::copy(values.error.at(0).begin(), values.error.at(0).end(), err.mutable_data());
        report_failures(values.failures, static_cast<std::size_t>(b.size), "sigma", accept_nan);
        if (band) return py::make_tuple(result(out), result(err));
        return result(out);
    }

    // The columns of qe_tables ff at these Q2, by their names there, each
    // value as Elastic gives it at q2 = 0 - Q2.
    py::dict form_factors(Numbers Q2, Flag band_flag, Integer thread_number) const {
        const Broadcast b = broadcast({{"Q2", Q2}});
        const bool band = flag(band_flag, "band");
        const int threads = thread_argument(thread_number);
        if (band) check_band();
        check_elements("Q2", b.data(0), b.size, compute::q2_low_range);
        constexpr std::size_t n_columns = compute::form_factor_count;
        constexpr std::size_t F_A_err = compute::F_A_err_index;
        std::vector<Values> columns;
        columns.reserve(n_columns);  // out points into them
        std::vector<double*> out;
        for (std::size_t k = 0; k < n_columns; ++k) {
            columns.push_back(b.result());
            out.push_back(columns.back().mutable_data());
        }
        const double* x = b.data(0);
        const double moment = moment_;
        const Elastic& nucleon = model_->nucleon();
        for_blocks(b.size, threads, [&](py::ssize_t begin, py::ssize_t end) {
            for (py::ssize_t i = begin; i < end; ++i) {
                const compute::FormFactorValues values = compute::form_factors_at(nucleon, moment, x[i], band);
                for (std::size_t k = 0; k < n_columns; ++k) out[k][i] = values[k];
            }
        });
        py::dict values;
        for (std::size_t k = 0; k < n_columns; ++k)
            if (k != F_A_err || band) values[form_factor_keys[k]] = result(columns[k]);
        return values;
    }

    // (Q2_min, Q2_max) in GeV^2, Q2_min nearest zero; both 0 where the range
    // is empty (at and below the threshold).
    py::tuple q2_range(Numbers e_nu, Integer thread_number) const {
        const Broadcast b = broadcast({{"e_nu", e_nu}});
        const int threads = thread_argument(thread_number);
        check_energies("e_nu", b.data(0), b.size);
        Values lo = b.result(), hi = b.result();
        const double* e = b.data(0);
        double* near = lo.mutable_data();
        double* far = hi.mutable_data();
        check_verified_energies(*model_, capabilities_, "e_nu", b.data(0), b.size);
        const compute::CrossSectionModel& model = *model_;
        for_blocks(b.size, threads, [&](py::ssize_t begin, py::ssize_t end) {
            for (py::ssize_t i = begin; i < end; ++i) {
                const bool open = model.reacts(e[i]);
                const rfg::Interval r = open ? model.q2_range(e[i]) : rfg::Interval{0.0, 0.0};
                near[i] = r.lo;
                far[i] = r.hi;
            }
        });
        return py::make_tuple(result(lo), result(hi));
    }

    // Cross-sections in the muon's T and cos theta (qe_tables d2sigma):
    // kind 0 d2sigma/dT dcos on the grid T x cos (of shape T.shape +
    // cos.shape, as numpy.multiply.outer), kind 1 dsigma/dT at each T (of
    // T's shape), kind 2 dsigma/dcos at each cos (of cos's shape); at e_nu,
    // or averaged up to e_max (None: qe_tables' --emax default) over `flux`,
    // the arrays (e_lo, e_hi, phi_lo, phi_hi) of its segments, when flux is
    // not None.  The same engine and refusals as the command line.
    py::object muon(int kind, py::handle T_values, py::handle cos_values, py::handle e_nu_number,
                    py::handle flux_arrays, py::handle e_max_number, py::handle rtol_number, py::handle thread_number,
                    py::handle accept_nan_flag) const {
        // The shape of the result: T's, then cos's, of those used.
        std::vector<py::ssize_t> shape;
        const std::vector<double> T_list = kind == 2 ? std::vector<double>() : points(T_values, "T", shape);
        const std::vector<double> cos_list = kind == 1 ? std::vector<double>() : points(cos_values, "cos", shape);
        const bool averaged = !flux_arrays.is_none();
        const std::optional<double> e_nu = optional_real_number(e_nu_number, "e_nu");
        const std::optional<double> e_max = optional_real_number(e_max_number, "e_max");
        const double rtol = rtol_argument(rtol_number);
        const int threads = thread_argument(thread_number);
        const bool accept_nan = flag(accept_nan_flag, "accept_nan");
        if (averaged == e_nu.has_value()) throw_value_error("give either e_nu or flux");
        compute::MuonSource source;
        if (averaged) {
            std::vector<double> segments[4];
            const char* const names[] = {"flux.e_lo", "flux.e_hi", "flux.phi_lo", "flux.phi_hi"};
            const py::tuple parts = py::reinterpret_borrow<py::tuple>(flux_arrays);
            for (int k = 0; k < 4; ++k) segments[k] = real_list(parts[static_cast<std::size_t>(k)], names[k]);
            if (segments[0].empty()) throw_value_error("flux: no segment");
            for (int k = 1; k < 4; ++k)
                if (segments[k].size() != segments[0].size())
                    throw_value_error("flux: e_lo, e_hi, phi_lo and phi_hi differ in length");
            for (std::size_t i = 0; i < segments[0].size(); ++i)
                source.flux.push_back({segments[0][i], segments[1][i], segments[2][i], segments[3][i]});
            if (e_max) source.e_max = *e_max;
        } else {
            // As --emax without --flux.
            if (e_max) throw_value_error("e_max needs flux");
            source.e_nu = *e_nu;
        }
        // The energy as --enu or --emax: 1e-6 to 1e6 GeV, 0 excluded.
        const char* const energy_name = averaged ? "e_max" : "e_nu";
        const double energy = averaged ? source.e_max : source.e_nu;
        check_energies(energy_name, &energy, 1, false);
        if (kind == 0 && !capabilities_.smooth_d2sigma)
            throw_value_error(compute::double_differential_problem(*model_) + ": use " +
                              nuclear_keyword_with([](const compute::Capabilities& c) { return c.smooth_d2sigma; }) +
                              ", or dsigma_dt / dsigma_dcos");
        check_verified_energies(*model_, capabilities_, energy_name, &energy, 1);
        check_elements("T", T_list.data(), static_cast<py::ssize_t>(T_list.size()), compute::muon_T_range);
        check_elements("cos", cos_list.data(), static_cast<py::ssize_t>(cos_list.size()), compute::cos_theta_range);
        if (averaged) {
            double weight = 0.0;
            for (std::size_t i = 0; i < source.flux.size(); ++i) {
                const qekit::FluxPiece& f = source.flux[i];
                if (!(std::isfinite(f.e_lo) && std::isfinite(f.e_hi) && f.e_hi > f.e_lo && f.e_lo >= 0.0 &&
                      f.phi_lo >= 0.0 && f.phi_hi >= 0.0 && std::isfinite(f.phi_lo) && std::isfinite(f.phi_hi)))
                    throw_value_error("flux segment " + std::to_string(i) +
                                      ": needs 0 <= e_lo < e_hi and phi >= 0, all finite");
                if (f.e_lo < source.e_max) weight += f.phi_lo + f.phi_hi;
            }
            if (!(weight > 0.0))
                throw_value_error("flux: no weight below e_max = " + number_text(source.e_max) + " GeV");
        } else if (!(source.e_nu > threshold())) {
            throw_value_error("e_nu: " + number_text(source.e_nu) + " GeV is not above the threshold " +
                              number_text(threshold()) + " GeV");
        }
        compute::MuonValues v;
        // One job per value: T x cos, T or cos.
        const std::size_t jobs = kind == 0   ? T_list.size() * cos_list.size()
                                 : kind == 1 ? T_list.size()
                                             : cos_list.size();
        interruptible([&] {
            const int n = thread_count(threads, jobs);
            v = kind == 0   ? compute::d2sigma_dtdcos_grid(config_, T_list, cos_list, source, rtol, n)
                : kind == 1 ? compute::dsigma_dt_values(config_, T_list, source, rtol, n)
                            : compute::dsigma_dcos_values(config_, cos_list, source, rtol, n);
        });
        report_failures(v.failures, v.values.size(),
                        kind == 0   ? "d2sigma/dT dcos"
                        : kind == 1 ? "dsigma/dT"
                                    : "dsigma/dcos",
                        accept_nan);
        // Numbers (shape ()) give numpy.float64, as a 0-d array does.
        Values out = shape.empty() ? Values() : Values(shape);
        std::copy(v.values.begin(), v.values.end(), out.mutable_data());
        return result(out);
    }

private:
    // f(model, x, e_nu) on every broadcast pair (x, e_nu), the GIL
    // released.  The model's evaluations used here are const and keep no
    // state: the threads share it.
    template <class F>
    Values map(const Broadcast& b, int threads, F f) const {
        Values out = b.result();
        const double* x = b.data(0);
        const double* e = b.data(1);
        double* y = out.mutable_data();
        const compute::CrossSectionModel& model = *model_;
        for_blocks(b.size, threads, [&](py::ssize_t begin, py::ssize_t end) {
            for (py::ssize_t i = begin; i < end; ++i) y[i] = f(model, x[i], e[i]);
        });
        return out;
    }

    // A band of a model that propagates no covariance.
    [[noreturn]] void refuse_band() const {
        throw_value_error("band=True is not available with nuclear='" + config_.nuclear + "'");
    }

    // A band needs the covariance of a z-expansion axial form factor (as
    // qe_tables::check_band).
    void check_band() const {
        // The order of the three tests matters: the last condition is also true whenever the
        // second is, so the case of a fit without a usable covariance must come first to get its
        // own explanation. A named expansion other than 'zexp' passes all three.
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
    // Used through its const methods only (shared by the threads and by
    // copies of the Model); sigma integrates on copies of its own.
    std::shared_ptr<const compute::CrossSectionModel> model_;
    compute::Capabilities capabilities_;  // the model's, asked once
    // mu_p G_E^p/G_M^p of form_factors in units of the moment that
    // normalises G_M^p (nuclear magnetons).
    double moment_;
};

// The model of the keyword arguments, checked as qe_tables checks its
// options, so that no name the model does not know reaches it (the model
// ends the process on one).
ModelConfig model_of_request(const fields::ModelRequest& asked) {
    // One check for every face: the preset, the names (the model ends the
    // process on a name it does not know), then the numbers, then the rules
    // between the fields.
    if (const auto problem = fields::check(asked)) raise_config_problem(*problem);
    const ModelConfig config = fields::resolve(asked);
    // A positive g_A runs, as on the command line, with a warning naming the
    // sign convention.
    if (const std::string warning = fields::axial_coupling_warning(config.g_A, keyword_spelling); !warning.empty())
        if (PyErr_WarnEx(PyExc_UserWarning, warning.c_str(), 1) != 0) throw py::error_already_set();
    return config;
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
        throw py::type_error("axial: must be a name, the path of a fit's .json file or a qekit.fit result, not " +
                             py::str(py::type::of(axial).attr("__name__")).cast<std::string>());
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
    // The letters searched for cover a decimal point, an exponent, nan and inf. "1" has none of
    // them and becomes "1.0"; "1e-05" and "inf" stay as they are.
    if (text.find_first_of(".eni") == std::string::npos) text += ".0";
    return text;
}

std::string repr(const ModelConfig& c) {
    const auto text = [](const std::string& s) { return "'" + s + "'"; };
    // The preset is named when it is not the default one: it decides the
    // coupling (V_ud absent) of the original model.
    const std::string preset =
        c.preset == compute::default_model_preset().name ? "" : "preset=" + text(c.preset) + ", ";
    std::string r = "qekit.Model(" + preset + "nuclear=" + text(c.nuclear) + ", gep=" + text(c.gep) +
                    ", gen=" + text(c.gen) + ", gmp=" + text(c.gmp) + ", gmn=" + text(c.gmn) +
                    (c.axial == "dipole" ? ", m_A=" + float_text(c.m_A) : std::string()) +  // a z expansion has none
                    ", g_A=" + float_text(c.g_A);
    if (c.lepton.empty())
        r += ", m_l=" + float_text(c.m_l);
    else
        r += ", lepton=" + text(c.lepton);
    r += std::string(", antineutrino=") + (c.isign > 0 ? "True" : "False") + ", g_P=" + float_text(c.g_P_fact) +
         ", axial=" + text(c.axial);
    if (c.V_ud > 0.0) r += ", V_ud=" + float_text(c.V_ud);
    // The nucleus of a gas when another than carbon, or of the local gas;
    // the numbers of its nucleus, each as its keyword.
    if (c.fermi_gas() && (c.target != fields::default_target || c.local_gas())) r += ", target=" + text(c.target);
    if (c.fermi_gas() && c.per != "nucleon") r += ", per=" + text(c.per);
    if (c.spectral()) r += ", sf=" + text(c.sf);
    for (const compute::NucleusParameter& p : compute::make_cross_section_model(c)->description().parameters)
        r += ", " + std::string(p.field) + "=" + float_text(p.value);
    if (c.general_zexp()) {
        r += ", kmax=" + std::to_string(c.zexp.kmax) + ", t_cut=" + float_text(c.zexp.t_cut) +
             ", t0=" + float_text(c.zexp.t0) + ", sum_rules=" + (c.zexp.sum_rules ? "True" : "False") + ", zexp_a=[";
        for (std::size_t i = 0; i < c.zexp_a.size(); ++i) r += (i ? ", " : "") + float_text(c.zexp_a[i]);
        r += "]";
    }
    r += ")";
    return r;
}

// The keywords in the order of the constructor's arguments.
constexpr fields::Field keyword_order[] = {
    fields::Field::preset,    fields::Field::nuclear, fields::Field::gep,          fields::Field::gen,
    fields::Field::gmp,       fields::Field::gmn,     fields::Field::m_A,          fields::Field::g_A,
    fields::Field::m_l,       fields::Field::lepton,  fields::Field::antineutrino, fields::Field::g_P,
    fields::Field::axial,     fields::Field::V_ud,    fields::Field::p_F,          fields::Field::E_B,
    fields::Field::kappa,     fields::Field::kmax,    fields::Field::t_cut,        fields::Field::t0,
    fields::Field::sum_rules, fields::Field::zexp_a,  fields::Field::target,       fields::Field::per,
    fields::Field::sf,        fields::Field::tem,     fields::Field::tem_A,        fields::Field::tem_B};

// What a keyword left at None is: the value every preset gives it, or the
// preset's when they differ.
std::string none_words(fields::Field field) {
    std::string first;
    for (const fields::Preset& p : fields::presets()) {
        fields::ModelRequest s;
        s.preset = p.name;
        const std::string value = fields::value_text(fields::resolve(s), field);
        if (&p == &fields::presets().front())
            first = value;
        else if (value != first)
            return "None: the preset's";
    }
    const fields::FieldRow& row = fields::row_of(field);
    if (first.empty()) return row.kind == fields::Kind::list ? "None: none" : "None: the preset's";
    if (row.kind == fields::Kind::flag) return std::string("None: ") + (first == "true" ? "True" : "False");
    if (row.kind == fields::Kind::name) return "None: '" + first + "'";
    return "None: " + first;
}

// One keyword's entry: the table's help spelled with the keywords, the names
// of a vocabulary, and what None is.
std::string keyword_help(fields::Field field) {
    const fields::FieldRow& row = fields::row_of(field);
    std::string help = fields::help_of(field, keyword_spelling);
    if (row.kind == fields::Kind::name && row.vocabulary) {
        help += ": ";
        const std::vector<std::string>& names = row.vocabulary().names;
        for (std::size_t i = 0; i < names.size(); ++i) help += (i ? ", '" : "'") + names[i] + "'";
    }
    if (field == fields::Field::axial)
        help +=
            "; or the z expansion of a fit with its covariance as the result of qekit.fit(..., "
            "model=Model(axial='zexp'), ...)";
    if (field == fields::Field::preset) return help + " (default: '" + fields::default_preset().name + "')";
    if (field == fields::Field::antineutrino) return help + " (default: False)";
    return help + " (" + none_words(field) + ")";
}

// text broken into lines of at most `width` characters at spaces, each led
// by `indent` but the first.
std::string wrapped(const std::string& text, std::size_t width, const std::string& indent) {
    std::string out, line;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        if (!line.empty() && indent.size() + line.size() + 1 + word.size() > width) {
            out += line + "\n" + indent;
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        at = end + 1;
    }
    return out + line;
}

// The Model docstring: its keywords from the model's table, in the order of
// the arguments, each with the names and the ranges the checks apply.
std::string model_doc() {
    std::string doc =
        "One configuration of the CCQE model (Llewellyn Smith cross-section).\n\n"
        "Keyword arguments, the fields of qe_tables' model options; each one left out\n"
        "(None) is the preset's:\n";
    const std::string indent(16, ' ');
    for (const fields::Field field : keyword_order) {
        std::string keyword = fields::keyword_of(field);
        keyword.resize(14, ' ');
        doc += "  " + keyword + wrapped(keyword_help(field), 78, indent) + "\n";
    }
    return doc + "\n" + R"(A name or number outside its range raises ValueError with qe_tables' message,
led by the keyword.

The methods take numbers or arrays of any shape, broadcast against each other
by numpy's rules, and return float64 arrays of the broadcast shape, or a
numpy.float64 (a float) for numbers; anything but real numbers (None, a
string, a bool, a complex) raises TypeError naming the keyword, as does a
float for an integer (threads, kmax) and anything but True or False for a
flag.  threads: worker threads, 0 (default) one per core, as
qe_tables --threads; the GIL is released while they run, and Ctrl-C (a
signal) stops a long call with KeyboardInterrupt.
Units: energies and masses in GeV, Q2 = -q2 >= 0 in GeV^2 everywhere (as on
the command line), dsigma/dQ2 in 1e-38 cm^2/GeV^2, sigma in 1e-38 cm^2, form
factors dimensionless.
With nuclear='rfg' (carbon as MiniBooNE fitted it by default) dsigma_dq2,
sigma and q2_range are the Fermi gas's, the same doubles as qe_tables dsigma
and sigma --nuclear rfg; dsigma_dq2qe gives dsigma/dQ2_QE; e_nu at most
100 GeV; band=True and the fixed rules of sigma are refused.)";
}

}  // namespace

namespace {

// A number of the model's nucleus by its field name ("p_F"); None for a
// model without it (the free nucleon).
std::optional<double> nucleus_parameter(const compute::CrossSectionModel& model, const char* field) {
    for (const compute::NucleusParameter& p : model.description().parameters)
        if (std::string(p.field) == field) return p.value;
    return std::nullopt;
}

const Model& model_of(py::handle model, const char* expected = "a qekit.Model") {
    if (!py::isinstance<Model>(model))
        throw py::type_error(std::string("model: must be ") + expected + ", not " +
                             py::str(py::type::of(model).attr("__name__")).cast<std::string>());
    return model.cast<const Model&>();
}

// A Model from the constructor's keywords.
Model model_from_keywords(Text preset, OptionalText nuclear, OptionalText gep, OptionalText gen, OptionalText gmp,
                          OptionalText gmn, OptionalNumber m_A, OptionalNumber g_A, OptionalNumber m_l,
                          OptionalText lepton, Flag antineutrino, OptionalNumber g_P, const py::object& axial,
                          OptionalNumber V_ud, OptionalNumber p_F, OptionalNumber E_B, OptionalNumber kappa,
                          OptionalInteger kmax, OptionalNumber t_cut, OptionalNumber t0, OptionalFlag sum_rules,
                          OptionalNumberList zexp_a, OptionalText target, OptionalText per, OptionalText sf,
                          OptionalFlag tem, OptionalNumber tem_A, OptionalNumber tem_B) {
    // Each keyword of the kind it must be (TypeError), in their
    // order, then the values as qe_tables checks its options
    // (ValueError).  A keyword left at None is the preset's.
    const std::string preset_name = text(preset, "preset");
    const std::optional<std::string> nuclear_name = optional_text(nuclear, "nuclear"),
                                     gep_name = optional_text(gep, "gep"), gen_name = optional_text(gen, "gen"),
                                     gmp_name = optional_text(gmp, "gmp"), gmn_name = optional_text(gmn, "gmn");
    const std::optional<double> m_A_value = optional_real_number(m_A, "m_A"),
                                g_A_value = optional_real_number(g_A, "g_A"),
                                m_l_value = optional_real_number(m_l, "m_l");
    const std::optional<std::string> lepton_name = optional_text(lepton, "lepton");
    const bool antineutrino_flag = flag(antineutrino, "antineutrino");
    const std::optional<double> g_P_value = optional_real_number(g_P, "g_P");
    const std::optional<double> V_ud_value = optional_real_number(V_ud, "V_ud"),
                                p_F_value = optional_real_number(p_F, "p_F"),
                                E_B_value = optional_real_number(E_B, "E_B"),
                                kappa_value = optional_real_number(kappa, "kappa");
    fields::ModelRequest asked;
    asked.preset = preset_name;
    asked.nuclear = nuclear_name;
    asked.gep = gep_name;
    asked.gen = gen_name;
    asked.gmp = gmp_name;
    asked.gmn = gmn_name;
    asked.m_A = m_A_value;
    asked.g_A = g_A_value;
    asked.m_l = m_l_value;
    asked.lepton = lepton_name;
    asked.antineutrino = antineutrino_flag;
    asked.g_P = g_P_value;
    asked.V_ud = V_ud_value;
    asked.p_F = p_F_value;
    asked.E_B = E_B_value;
    asked.kappa = kappa_value;
    asked.kmax = optional_integer(kmax, "kmax");
    asked.t_cut = optional_real_number(t_cut, "t_cut");
    asked.t0 = optional_real_number(t0, "t0");
    asked.sum_rules = optional_flag(sum_rules, "sum_rules");
    if (!zexp_a.value.is_none()) asked.zexp_a = real_list(zexp_a, "zexp_a");
    asked.target = optional_text(target, "target");
    asked.per = optional_text(per, "per");
    asked.sf = optional_text(sf, "sf");
    if (asked.sf && fields::find_preset(asked.preset) && fields::resolve(asked).spectral()) {
        try {
            asked.spectral_function =
                std::make_shared<nucleus::SpectralFunction>(nucleus::SpectralFunction::read(*asked.sf));
        } catch (const std::runtime_error& e) {
            throw_value_error(std::string("sf: ") + e.what());
        }
    }
    asked.tem = optional_flag(tem, "tem");
    asked.tem_A = optional_real_number(tem_A, "tem_A");
    asked.tem_B = optional_real_number(tem_B, "tem_B");
    if (!axial.is_none()) asked.axial = axial_of(axial, asked.axial_fit);
    return Model(model_of_request(asked));
}

}  // namespace

const ModelConfig& config_of(py::handle model, const char* expected) { return model_of(model, expected).config(); }

void bind_model(py::module_& module) {
    static py::exception<IntegrationFailure> error(module, "IntegrationError", PyExc_RuntimeError);
    error.doc() =
        "An integral missed its accuracy: the message counts the values and names the first (its energy, T or "
        "cos, and the failure).  Pass accept_nan=True for nan at those values instead.";
    integration_error = error.ptr();
    for (std::size_t k = 0; k < compute::form_factor_count; ++k)
        form_factor_keys[k] = py::str(compute::form_factor_names()[k]).release();
    static const std::string model_doc_text = model_doc();
    py::class_<Model>(module, "Model", model_doc_text.c_str())
        .def(py::init(&model_from_keywords), py::kw_only(), "preset"_a = compute::default_model_preset().name,
             "nuclear"_a = py::none(), "gep"_a = py::none(), "gen"_a = py::none(), "gmp"_a = py::none(),
             "gmn"_a = py::none(), "m_A"_a = py::none(), "g_A"_a = py::none(), "m_l"_a = py::none(),
             "lepton"_a = py::none(), "antineutrino"_a = false, "g_P"_a = py::none(), "axial"_a = py::none(),
             "V_ud"_a = py::none(), "p_F"_a = py::none(), "E_B"_a = py::none(), "kappa"_a = py::none(),
             "kmax"_a = py::none(), "t_cut"_a = py::none(), "t0"_a = py::none(), "sum_rules"_a = py::none(),
             "zexp_a"_a = py::none(), "target"_a = py::none(), "per"_a = py::none(), "sf"_a = py::none(),
             "tem"_a = py::none(), "tem_A"_a = py::none(), "tem_B"_a = py::none())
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
            "p_F", [](const Model& m) -> std::optional<double> { return nucleus_parameter(m.model(), "p_F"); },
            "Fermi momentum of nuclear='rfg', GeV; None for another nuclear correction.")
        .def_property_readonly(
            "E_B", [](const Model& m) -> std::optional<double> { return nucleus_parameter(m.model(), "E_B"); },
            "Binding energy of nuclear='rfg', GeV; None for another nuclear correction.")
        .def_property_readonly(
            "kappa", [](const Model& m) -> std::optional<double> { return nucleus_parameter(m.model(), "kappa"); },
            "Pauli-blocking scale of nuclear='rfg'; None for another nuclear correction.")
        .def(
            "describe", [](const Model& m) { return m.model().describe(); },
            "The configuration as the header lines of qe_tables' tables (list of str).")
        .def("__repr__", [](const Model& m) { return repr(m.config()); });
    module.def(
        "_muon",
        [](py::handle model, int kind, py::handle T, py::handle cos, py::handle e_nu, py::handle flux, py::handle e_max,
           py::handle rtol, py::handle threads, py::handle accept_nan) {
            return model_of(model).muon(kind, T, cos, e_nu, flux, e_max, rtol, threads, accept_nan);
        },
        "model"_a, "kind"_a, "T"_a, "cos"_a, "e_nu"_a, "flux"_a, "e_max"_a, "rtol"_a, "threads"_a, "accept_nan"_a,
        "Cross-sections in the muon's T and cos theta; use qekit.d2sigma_dtdcos, qekit.dsigma_dt, "
        "qekit.dsigma_dcos.");
}

}  // namespace qekit_python
