// qe_tables d2sigma: cross-sections in the muon's kinetic energy T and angle
// cos theta: d2sigma/dT dcos on a T grid for a list of angles (each angle a
// column; a T x cos grid when the angles are a range), or the projections
// dsigma/dT and dsigma/dcos; at one neutrino energy or averaged over a flux.
#include <cmath>
#include <sstream>

#include "CliSupport.h"
#include "Command.h"
#include "Plot.h"
#include "qekit/compute/MuonTables.h"
#include "qekit/compute/NuclearModels.h"
#include "qekit/confront/Datasets.h"
#include "qekit/confront/Readers.h"
#include "qekit/datapath/DataPath.h"

namespace qe_tables {

namespace {

// Values of "a:b:n" (n equidistant values from a to b, ends included) or of
// "x1,x2,...".  Throws UsageError naming the option on anything else.
std::vector<double> values_of(const std::string& text, const char* option, double lo, double hi) {
    // stod stops at the first character it cannot use, so the count of characters read must equal
    // the whole word: "1.5x" is refused. A word that makes stod throw ends in the same message
    // through used = 0. The isfinite test is needed because stod accepts "inf" and "nan". Both
    // ends of the range are allowed.
    auto number = [&](const std::string& word) {
        std::size_t used = 0;
        double x = 0.0;
        try {
            x = std::stod(word, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used == 0 || used != word.size() || !std::isfinite(x))
            throw UsageError{std::string(option) + ": '" + word + "' is not a number"};
        if (!(x >= lo && x <= hi)) {
            std::ostringstream msg;
            msg << option << ": " << word << " is out of range: it must be from " << lo << " to " << hi;
            throw UsageError{msg.str()};
        }
        return x;
    };
    auto split = [](const std::string& s, char sep) {
        std::vector<std::string> parts;
        std::string part;
        std::istringstream in(s);
        while (std::getline(in, part, sep)) parts.push_back(part);
        // getline yields no last part after a closing separator, so "1,2," would pass as two
        // values. The added empty part makes it three, and the caller then refuses the empty one.
        if (!s.empty() && s.back() == sep) parts.push_back("");
        return parts;
    };
    std::vector<double> out;
    if (text.empty()) throw UsageError{std::string(option) + ": the list is empty: give FROM:TO:N or X1,X2,..."};
    // One colon anywhere selects the range form, so a mixture such as "1,2:3" is refused for not
    // having three parts instead of being read as a list.
    if (text.find(':') != std::string::npos) {
        const std::vector<std::string> p = split(text, ':');
        if (p.size() != 3)
            throw UsageError{std::string(option) + ": '" + text + "' must be FROM:TO:N or a list X1,X2,..."};
        const double a = number(p[0]), b = number(p[1]);
        std::size_t used = 0;
        long n = 0;
        try {
            n = std::stol(p[2], &used);
        } catch (const std::exception&) {
            used = 0;
        }
        // An N that stol cannot read or that overflows a long arrives here with used = 0. The
        // upper limit also bounds the memory this function takes, since the table size is checked
        // only after the list is built.
        if (used == 0 || used != p[2].size() || n < 1 || n > 100000)
            throw UsageError{std::string(option) + ": the number of values '" + p[2] + "' must be 1 to 100000"};
        if (n == 1 && a != b) throw UsageError{std::string(option) + ": one value needs FROM = TO"};
        if (n > 1 && !(b > a)) throw UsageError{std::string(option) + ": TO must be above FROM"};
        // With the default 0.1:2:20 the step is 1.9/19 = 0.1, giving 0.1, 0.2 and so on up to 2.
        // The last value is set to TO itself, so rounding cannot carry it past the allowed range,
        // and the case n = 1 avoids a division by zero.
        for (long i = 0; i < n; ++i) out.push_back(n == 1 ? a : (i == n - 1 ? b : a + (b - a) * i / (n - 1)));
        return out;
    }
    for (const std::string& word : split(text, ',')) {
        // Tested before number(), so that "1,,2" is reported as an empty value and not as a word
        // that is no number.
        if (word.empty()) throw UsageError{std::string(option) + ": empty value in '" + text + "'"};
        out.push_back(number(word));
    }
    // A list keeps the order given, and repeated values stay; only the range form is forced to
    // ascend.
    return out;
}

// The constructor binds the options to the members below, parsing fills them, and run() then reads
// them. The two value lists stay text until run() expands them with values_of(). run() refuses in
// stages: option combinations, what the nuclear model can do, energies, list sizes, the flux and
// the threshold, so that the integrals start only on accepted input. A new check belongs before
// the compute calls.
class D2sigmaCommand : public Command {
public:
    explicit D2sigmaCommand(CLI::App& parent)
        : Command(parent.add_subcommand(
              "d2sigma",
              "Cross-sections in the muon's kinetic energy T and angle cos theta: d2sigma/dT dcos, "
              "dsigma/dT, dsigma/dcos (the lepton is the muon unless --lepton or --ml is given)")) {
        CLI::App& c = *app();
        // The defaults shown in the help are the member initializers, which are already set when
        // the constructor body runs.
        tmu_ = c.add_option("--tmu", tmu_text_,
                            "Muon kinetic energies T, GeV: FROM:TO:N (N equidistant values) or a list X1,X2,...; "
                            "d2sigma takes at most " +
                                std::to_string(most_table_values) + " values in all (T values x cos values)")
                   ->capture_default_str();
        cos_ = c.add_option("--cos", cos_text_,
                            "cos theta of the muon, -1 to 1: FROM:TO:N or a list; each a column of d2sigma")
                   ->capture_default_str();
        c.add_option("--projection", projection_,
                     "none (d2sigma/dT dcos), T (dsigma/dT on the --tmu grid) or cos (dsigma/dcos on the --cos grid)")
            ->check(CLI::IsMember({"none", "T", "cos"}))
            ->capture_default_str();
        enu_ = c.add_option("--enu", e_nu_, "Neutrino energy, GeV, 1e-6 to 1e6 (excludes --flux)")
                   ->check(energy_check(false))
                   ->capture_default_str();
        // Excluding --enu needs enu_ to be registered first. Only an option that was really given
        // counts, so the default energy does not clash with --flux.
        flux_ = c.add_option("--flux", flux_name_,
                             "Average over a flux: a dataset's (its name, e.g. miniboone2010; an antineutrino "
                             "beam's needs --antineutrino) or a FILE (see --flux-form)")
                    ->excludes(enu_)
                    ->type_name("DATASET|FILE");
        flux_form_ = c.add_option("--flux-form", flux_form_text_,
                                  "How a flux FILE is read: content (E_low E_high content per bin), density (E_low "
                                  "E_high phi per GeV) or points (E phi per GeV, linear between)")
                         ->check(CLI::IsMember({"content", "density", "points"}))
                         ->capture_default_str();
        emax_ = c.add_option("--emax", e_max_, "With --flux: highest neutrino energy of the average, GeV")
                    ->check(energy_check(false))
                    ->capture_default_str();
        // A stream is used because std::to_string prints six fixed decimals, which would show a
        // very small limit as zero.
        std::ostringstream rtol_help;
        rtol_help << "Relative tolerance of the adaptive integrals, " << smallest_rtol << " to 0.1";
        c.add_option("--rtol", rtol_, rtol_help.str())
            ->check(number_check(smallest_rtol, Bound::at_least, 0.1))
            ->capture_default_str();
        c.add_option("--threads", threads_, "Threads for the grid points (0: one per core)")
            ->check(number_check(threads_range))
            ->capture_default_str();
    }

    Outcome run(const Context& context) override {
        // The muon's kinematics: the muon unless --lepton or --ml says otherwise.
        std::vector<ModelConfig> models = context.models;
        // Giving --ml alone also counts as a choice of lepton, so the user's mass is not
        // overwritten by the muon's.
        bool lepton_given = false;
        for (const std::string& o : context.model_options_given)
            lepton_given = lepton_given || o == "--lepton" || o == "--ml";
        if (!lepton_given)
            for (ModelConfig& m : models) {
                // Name and mass change together, in the local copy of the models, so that the
                // header lines and the kinematics describe the same lepton.
                m.lepton = "mu";
                m.m_l = compute::lepton_mass("mu");
            }
        // One model is enough: this command leaves several_masses() false, so several values of
        // --ma are refused before run() is called.
        const ModelConfig& config = models.at(0);
        // The members hold a value even when nothing was given (e_max_ is 3 either way), so only
        // count() can tell that an option was used where it has no effect.
        if (flux_form_->count() > 0 && flux_->count() == 0) throw UsageError{"--flux-form needs --flux FILE"};
        if (emax_->count() > 0 && flux_->count() == 0) throw UsageError{"--emax needs --flux"};
        // The projection on T has no angle axis and the one on cos theta has no T axis. A list for
        // the absent axis is refused, because it would otherwise be ignored without notice.
        if (projection_ == "T" && cos_->count() > 0) throw UsageError{"--cos does not apply to --projection T"};
        if (projection_ == "cos" && tmu_->count() > 0) throw UsageError{"--tmu does not apply to --projection cos"};
        const std::unique_ptr<CrossSectionModel> model = make_cross_section_model(config);
        const Capabilities can = model->capabilities();
        // Only the double-differential table needs this capability; the two projections go on
        // without it. The message names the nuclear models that have it.
        if (projection_ == "none" && !can.smooth_d2sigma)
            throw UsageError{double_differential_problem(*model) + ": use " +
                             nuclear_option_with([](const Capabilities& c) { return c.smooth_d2sigma; }) +
                             ", or --projection T or cos"};
        // The highest energy the calculation reaches: the end of the average with a flux, else the
        // single energy. With --flux alone the default 3 GeV is what gets compared, and the
        // message then names --emax although it was not typed.
        const double e_top = flux_->count() > 0 ? e_max_ : e_nu_;
        if (!(e_top <= can.highest_energy)) {
            std::ostringstream msg;
            msg << (flux_->count() > 0 ? "--emax " : "--enu ") << number_text(e_top) << " GeV: --nuclear "
                << config.nuclear << " is verified up to " << can.highest_energy << " GeV";
            throw UsageError{msg.str()};
        }
        // Both lists are expanded for every projection. The one a projection does not use is its
        // default text, since giving it was refused above.
        const std::vector<double> T = values_of(tmu_text_, "--tmu", compute::muon_T_range.lo, compute::muon_T_range.hi);
        const std::vector<double> cos_theta =
            values_of(cos_text_, "--cos", compute::cos_theta_range.lo, compute::cos_theta_range.hi);
        // Sizes as computed: the grid for d2sigma, one axis for a projection.
        if (projection_ == "none")
            check_table_size(static_cast<double>(T.size()) * static_cast<double>(cos_theta.size()),
                             "--tmu " + std::to_string(T.size()) + " x --cos " + std::to_string(cos_theta.size()));
        else if (projection_ == "T")
            check_table_size(static_cast<double>(T.size()), "--tmu " + std::to_string(T.size()));
        else
            check_table_size(static_cast<double>(cos_theta.size()), "--cos " + std::to_string(cos_theta.size()));

        // The single energy is filled in even when a flux follows; below, flux_averaged() decides
        // which of the two the titles and the threshold test go by.
        compute::MuonSource source;
        source.e_nu = e_nu_;
        std::string source_note = "neutrino energy " + format_number(e_nu_) + " GeV";
        if (flux_->count() > 0) {
            source.e_max = e_max_;
            source_note = read_flux(source.flux, config.isign);
        }
        const double threshold = model->nucleon().e_min();
        // Only a single energy is held against the threshold, and one exactly at it is refused
        // too. A flux is averaged from 0 GeV, so its range may begin below the threshold.
        if (!source.flux_averaged() && !(e_nu_ > threshold)) {
            std::ostringstream msg;
            // With the usual six digits, 0.1101233 and 0.1101234 would both print as 0.110123, and
            // the message would seem to contradict itself.
            msg.precision(10);
            msg << "--enu " << e_nu_ << " GeV is not above the threshold " << threshold << " GeV";
            throw UsageError{msg.str()};
        }

        Table table;
        const std::string where = model->description().in_muon_title;
        const std::string at = source.flux_averaged() ? ", flux-averaged" : " at E = " + format_number(e_nu_) + " GeV";
        table.notes = header_lines(models);
        table.notes.push_back("muon: T kinetic energy, theta angle to the neutrino beam; " + source_note);
        table.caption = plot_caption(models);
        // Extends the first caption line in place, so plot_caption must return at least one line.
        table.caption.front() +=
            source.flux_averaged() ? ", flux-averaged" : ", E_ν = " + reader_number(e_nu_) + " GeV";
        // Declared outside the try block because its failures are returned with the table after
        // it.
        compute::MuonValues v;
        try {
            if (projection_ == "none") {
                table.title = "qe_tables d2sigma: double-differential CCQE cross-section d2sigma/dT dcos" + where + at;
                table.notes.push_back("columns 2 on: d2sigma/dT dcos at the cos theta of each column's name");
                v = compute::d2sigma_dtdcos_grid(config, T, cos_theta, source, rtol_, threads_, context.progress);
                table.columns.push_back({"T", "GeV", "T"});
                for (double c : cos_theta)
                    table.columns.push_back(
                        {"d2sigma[cos=" + format_number(c, 6) + "]", "1e-38 cm^2/GeV", "cos θ = " + reader_number(c)});
                // The values come as one flat array, all angles of the first T, then all of the
                // second. With the default four angles, the third T (i = 2) and second angle (j =
                // 1) are at 2 * 4 + 1 = 9. The columns above must be added in the same order as
                // cos_theta, or values would stand under the wrong angle.
                for (std::size_t i = 0; i < T.size(); ++i) {
                    std::vector<double> row{T[i]};
                    for (std::size_t j = 0; j < cos_theta.size(); ++j)
                        row.push_back(v.values[i * cos_theta.size() + j]);
                    table.rows.push_back(row);
                }
                table.x_label = "T_μ [GeV]";
                table.y_label = "d^2{/Symbol s}/dT_μ dcos θ_μ [10^{-38} cm^2/GeV]";
            } else if (projection_ == "T") {
                table.title = "qe_tables d2sigma: dsigma/dT of the muon" + where + at;
                v = compute::dsigma_dt_values(config, T, source, rtol_, threads_, context.progress);
                table.columns.push_back({"T", "GeV", "T"});
                table.columns.push_back({"dsigma_dT", "1e-38 cm^2/GeV", "d{/Symbol s}/dT_μ"});
                // A projection has one value per grid point, so the same index serves the axis and
                // the result.
                for (std::size_t i = 0; i < T.size(); ++i) table.rows.push_back({T[i], v.values[i]});
                table.x_label = "T_μ [GeV]";
                table.y_label = "d{/Symbol s}/dT_μ [10^{-38} cm^2/GeV]";
            } else {
                table.title = "qe_tables d2sigma: dsigma/dcos theta of the muon" + where + at;
                v = compute::dsigma_dcos_values(config, cos_theta, source, rtol_, threads_, context.progress);
                table.columns.push_back({"cos", "1", "cos θ"});
                table.columns.push_back({"dsigma_dcos", "1e-38 cm^2", "d{/Symbol s}/dcos θ_μ"});
                for (std::size_t i = 0; i < cos_theta.size(); ++i) table.rows.push_back({cos_theta[i], v.values[i]});
                table.x_label = "cos θ_μ";
                table.y_label = "d{/Symbol s}/dcos θ_μ [10^{-38} cm^2]";
            }
        } catch (const std::invalid_argument& e) {
            // An argument the calculation rejects counts as a usage error, exit status 2, while a
            // runtime_error becomes a RunError, exit status 1. The two handlers do not overlap,
            // because invalid_argument derives from logic_error.
            throw UsageError{e.what()};
        } catch (const std::runtime_error& e) {
            throw RunError{e.what()};
        }
        return {std::move(table), v.failures};
    }

private:
    // Reads --flux into pieces; returns the header note saying what was read.
    // A dataset's flux is that of its beam: it is averaged with the reaction
    // of that beam only (isign of the model, -1 neutrino, +1 antineutrino).
    std::string read_flux(std::vector<qekit::FluxPiece>& pieces, int isign) const {
        // Appends to pieces without clearing it, so the caller must pass an empty vector.
        confront::Flux flux;
        std::string note;
        // Tested ahead of the lookup below, where a name that find_dataset does not know is opened
        // as a file.
        if (confront::find_form_factor_dataset(flux_name_) != nullptr)
            throw UsageError{"--flux " + flux_name_ +
                             ": the dataset has no flux (its points are of the axial form factor, F_A/g_A in Q2)"};
        try {
            // A dataset name takes precedence over a file of the same name. Only ReadError is
            // translated by the handler below; a UsageError or RunError thrown in this block
            // passes through unchanged and keeps its own exit status.
            if (const confront::DatasetInfo* info = confront::find_dataset(flux_name_)) {
                if (flux_form_->count() > 0)
                    throw UsageError{"--flux-form applies to a flux FILE; dataset " + flux_name_ + " states its own"};
                if (info->flux_file.empty()) throw UsageError{"--flux " + flux_name_ + ": the dataset has no flux"};
                // For example, a dataset with isign +1 and a model with -1 stops here and asks for
                // --antineutrino.
                if (info->isign != isign)
                    throw UsageError{"--flux " + flux_name_ + ": the dataset's beam is " +
                                     (info->isign > 0 ? "muon antineutrinos: give --antineutrino"
                                                      : "muon neutrinos: leave out --antineutrino")};
                const std::string relative = confront::dataset_folder(*info) + "/" + info->flux_file;
                const std::string path = qekit::find_data(relative);
                if (path.empty())
                    throw RunError{"cannot find the flux of " + flux_name_ + ": " + qekit::not_found_message(relative)};
                flux = confront::read_flux_file(path, info->flux_form);
                note = "flux of " + flux_name_ + " (" + path + ")";
            } else {
                // The last branch stands for "content": the option's IsMember check lets no fourth
                // word through.
                const confront::FluxForm form = flux_form_text_ == "density"  ? confront::FluxForm::density_per_bin
                                                : flux_form_text_ == "points" ? confront::FluxForm::density_points
                                                                              : confront::FluxForm::content_per_bin;
                flux = confront::read_flux_file(flux_name_, form);
                note = "flux file " + flux_name_ + " (" + flux_form_text_ + ")";
            }
        } catch (const confront::ReadError& e) {
            throw RunError{e.what()};
        }
        for (const confront::FluxSegment& s : flux.segments) pieces.push_back({s.e_lo, s.e_hi, s.phi_lo, s.phi_hi});
        // Counts the pieces of nonzero width that begin below --emax. With --emax 3 a piece from 2
        // to 4 GeV counts and one from 3 to 4 does not. With none, int phi dE over the averaged
        // range would be zero and the average undefined.
        double below = 0.0;
        for (const qekit::FluxPiece& s : pieces)
            if (s.e_hi > s.e_lo && s.e_lo < e_max_) below += 1.0;
        if (below == 0.0) {
            std::ostringstream msg;
            msg << "--flux " << flux_name_ << " has no weight below --emax " << number_text(e_max_) << " GeV";
            throw UsageError{msg.str()};
        }
        return note + ", averaged over 0 to " + format_number(e_max_) + " GeV: <X> = int phi X dE / int phi dE";
    }

    // Together the two default lists make 20 T values by 4 angles, 80 computed values.
    std::string tmu_text_ = "0.1:2:20";
    std::string cos_text_ = "0.2,0.5,0.8,0.95";
    std::string projection_ = "none";
    double e_nu_ = 1.0;
    std::string flux_name_;
    std::string flux_form_text_ = "content";
    double e_max_ = 3.0;
    double rtol_ = 1e-6;
    int threads_ = 0;
    // The CLI11 app owns these options; the pointers serve to ask count() whether an option was
    // given. enu_ is the exception, needed only to name what --flux excludes.
    CLI::Option* tmu_ = nullptr;
    CLI::Option* cos_ = nullptr;
    CLI::Option* enu_ = nullptr;
    CLI::Option* flux_ = nullptr;
    CLI::Option* flux_form_ = nullptr;
    CLI::Option* emax_ = nullptr;
};

}  // namespace

// Building the object registers the subcommand on app, so this must happen before the command line
// is parsed, and the object must live until run() has used the parsed members. The environment is
// not needed here.
std::unique_ptr<Command> make_d2sigma_command(CLI::App& app, const Environment&) {
    return std::make_unique<D2sigmaCommand>(app);
}

}  // namespace qe_tables
