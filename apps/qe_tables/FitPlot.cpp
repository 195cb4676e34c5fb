// FitPlot.cpp: the gnuplot script of a fit's plot.
#include "FitPlot.h"

#include <gsl/gsl_cdf.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "Plot.h"

namespace qe_tables {

namespace {

// A gnuplot string in double quotes: backslash escapes, "\n" for a line end.
std::string text(const std::string& s) { return double_quoted(s); }

std::string num(double x) { return format_number(x, 10); }

// Phi(-1) = erfc(1/sqrt 2)/2: the probability below one standard deviation
// under the mean of a normal distribution.
constexpr double one_sigma_tail = 0.15865525393145707;

void data_block(std::ostringstream& s, const std::vector<std::pair<double, double>>& points) {
    for (const auto& p : points) s << num(p.first) << ' ' << num(p.second) << '\n';
    s << "e\n";
}

// Histogram steps: (lower edge, value) per bin, the last bin closed at its
// upper edge.
std::vector<std::pair<double, double>> steps(const FitFrame& f, const std::vector<double>& y) {
    std::vector<std::pair<double, double>> out;
    for (std::size_t i = 0; i < y.size(); ++i) out.push_back({f.lo[i], y[i]});
    if (!y.empty()) out.push_back({f.hi.back(), y.back()});
    return out;
}

void frame_script(std::ostringstream& s, const FitFrame& f, const std::vector<std::string>& colours) {
    const bool log_x = crowded_at_small_q2(f.lo, f.hi);
    s << "set title " << text(f.title) << " font ',11'\n";
    s << "set xlabel " << text(f.x_label) << "\nset ylabel " << text(f.y_label) << '\n';
    s << (log_x ? "set logscale x\n" : "unset logscale x\n");
    const double x_lo = *std::min_element(f.lo.begin(), f.lo.end());
    const double x_hi = *std::max_element(f.hi.begin(), f.hi.end());
    s << "set xrange [" << num(x_lo) << ':' << num(x_hi) << "]\n";
    // Data point at the bin's centre (geometric on a log axis), with its
    // lower and upper ends.
    std::vector<double> x, y, low, high;
    std::vector<std::pair<double, double>> empty;  // bins without an event: (centre, 68% upper limit)
    double smallest = HUGE_VAL, largest = 0.0;
    for (std::size_t i = 0; i < f.value.size(); ++i) {
        const double centre = log_x ? std::sqrt(f.lo[i] * f.hi[i]) : 0.5 * (f.lo[i] + f.hi[i]);
        double lower = 0.0, upper = 0.0;
        if (f.counts) {
            const std::pair<double, double> interval = poisson_interval(f.value[i]);
            lower = interval.first;
            upper = interval.second;
            if (f.value[i] <= 0.0) {
                empty.push_back({centre, upper});
                smallest = std::min(smallest, upper);
                continue;
            }
        } else {
            lower = f.value[i] - f.error[i];
            upper = f.value[i] + f.error[i];
        }
        x.push_back(centre);
        y.push_back(f.value[i]);
        low.push_back(lower);
        high.push_back(upper);
        if (lower > 0.0) smallest = std::min(smallest, lower);
        if (f.value[i] > 0.0) smallest = std::min(smallest, f.value[i]);
        largest = std::max(largest, upper);
    }
    // Event counts and data spanning more than two decades on a log axis;
    // its floor a decade step under the lowest data point or error bar end,
    // so that a bin of one event shows its whole interval.
    const bool log_y = f.counts || (smallest > 0.0 && largest > 100.0 * smallest);
    if (log_y && smallest < HUGE_VAL) {
        const double floor = std::pow(10.0, std::floor(std::log10(0.8 * smallest)));
        s << "set logscale y\nset yrange [" << num(floor) << ":*]\n";
    } else {
        s << "unset logscale y\nset yrange [0:*]\n";
    }
    // Falling distributions leave the upper right free; on a log Q2 axis
    // the lower left.
    s << "set key " << (log_x ? "bottom left" : "top right") << " box opaque font ',9'\n";
    s << "plot '-' using 1:2:3:4 with yerrorbars lc rgb '" << colours[0] << "' pt 7 ps 0.7 title "
      << text(f.data_legend);
    if (!empty.empty())
        s << ", '-' using 1:2:(0):(-0.5*$2) with vectors head filled size screen 0.008,25 lc rgb '" << colours[0]
          << "' title " << text("no event: arrow down from the 68% upper limit, 1.84");
    s << ", '-' using 1:2 with steps lw 2 lc rgb '" << colours[1] << "' title " << text(f.fit_legend);
    if (!f.reference.empty())
        s << ", '-' using 1:2 with steps lw 2 dt 2 lc rgb '" << colours[2] << "' title " << text(f.reference_legend);
    s << '\n';
    for (std::size_t i = 0; i < x.size(); ++i)
        s << num(x[i]) << ' ' << num(y[i]) << ' ' << num(low[i]) << ' ' << num(high[i]) << '\n';
    s << "e\n";
    if (!empty.empty()) data_block(s, empty);
    data_block(s, steps(f, f.fit));
    if (!f.reference.empty()) data_block(s, steps(f, f.reference));
}

// Cells as boxes (centre, half widths) filled by the palette at their ratio.
// The colour range is symmetric about 1, out to the farthest ratio but no
// further than 0.5 either way (a cell at the edge of the model's reach, with
// a prediction near 0, would otherwise wash out all the others; beyond it the
// colours saturate), so that white is agreement, blue the data below the
// model and red above it.  The frame's ground is grey: a cell left blank is
// one without a measurement, not one in agreement.
void map_script(std::ostringstream& s, const CellMap& m) {
    constexpr double widest = 0.5;
    double reach = 0.0;
    for (double r : m.ratio) reach = std::max(reach, std::abs(r - 1.0));
    const bool saturated = reach > widest;
    reach = reach > 0.0 ? std::min(reach, widest) : 0.1;
    const double t_lo = *std::min_element(m.t_lo.begin(), m.t_lo.end());
    const double t_hi = *std::max_element(m.t_hi.begin(), m.t_hi.end());
    const double c_lo = *std::min_element(m.cos_lo.begin(), m.cos_lo.end());
    const double c_hi = *std::max_element(m.cos_hi.begin(), m.cos_hi.end());
    s << "set title " << text(m.title) << " font ',11'\n";
    s << "set xlabel " << text("T_μ [GeV]") << "\nset ylabel " << text("cos θ_μ") << '\n';
    s << "unset logscale x\nunset logscale y\nunset grid\n";
    s << "set xrange [" << num(t_lo) << ':' << num(t_hi) << "]\nset yrange [" << num(c_lo) << ':' << num(c_hi) << "]\n";
    // A diverging palette (ColorBrewer RdBu ends, white centre).
    s << "set palette defined (0 '#2166ac', 0.5 '#f7f7f7', 1 '#b2182b')\n";
    s << "set cbrange [" << num(1.0 - reach) << ':' << num(1.0 + reach) << "]\n";
    s << "set cblabel " << text(m.ratio_label + (saturated ? ", ends saturate" : "") + "; grey: not measured")
      << "\nset colorbox\n";
    s << "set object 50 rect from graph 0, graph 0 to graph 1, graph 1 fc rgb '#cccccc' fs solid 1.0 noborder behind\n";
    s << "plot '-' using 1:2:3:4:5 with boxxyerror fs solid 1.0 noborder lc palette notitle\n";
    for (std::size_t i = 0; i < m.ratio.size(); ++i)
        s << num(0.5 * (m.t_lo[i] + m.t_hi[i])) << ' ' << num(0.5 * (m.cos_lo[i] + m.cos_hi[i])) << ' '
          << num(0.5 * (m.t_hi[i] - m.t_lo[i])) << ' ' << num(0.5 * (m.cos_hi[i] - m.cos_lo[i])) << ' '
          << num(m.ratio[i]) << '\n';
    s << "e\n";
    s << "unset object 50\nunset colorbox\nunset cblabel\nset cbrange [*:*]\nset grid\n";
}

// An error for a legend; a side without a Delta chi^2 = 1 crossing inside
// the parameter's range is unbounded.
std::string error_text(double e) { return std::isfinite(e) ? format_number(e, 2) : std::string("∞"); }

void profile_script(std::ostringstream& s, const FitProfile& p, const std::vector<std::string>& colours) {
    const std::string unit = p.unit.empty() ? "" : " " + p.unit;
    s << "set title " << text("Δχ^2 profile of " + p.name) << " font ',11'\n";
    s << "set xlabel " << text(p.name + (p.unit.empty() ? "" : " [" + p.unit + "]")) << "\nset ylabel "
      << text(p.y_label) << '\n';
    s << "unset logscale x\nunset logscale y\nset xrange [*:*]\nset yrange [0:*]\n";
    if (!p.points.empty())
        s << "set xrange [" << num(p.points.front().first) << ':' << num(p.points.back().first) << "]\n";
    // The Delta chi^2 = 1 line, named on the frame: its crossings with the
    // profile are the 1-sigma errors.
    s << "set label 1 " << text("Δχ^2 = 1") << " at graph 0.02, first 1 offset 0,0.7 front font ',9'\n";
    for (std::size_t k = 0; k < p.published.size(); ++k) {
        const PublishedMark& m = p.published[k];
        const std::string colour = colours[3 + k];
        s << "set object " << 10 + k << " rect from first " << num(m.value - m.error) << ", graph 0 to first "
          << num(m.value + m.error) << ", graph 1 fc rgb '" << colour
          << "' fs transparent solid 0.15 noborder behind\n";
        s << "set arrow " << 10 + k << " from first " << num(m.value) << ", graph 0 to first " << num(m.value)
          << ", graph 1 nohead dt 2 lw 2 lc rgb '" << colour << "'\n";
    }
    s << "set key top center box opaque font ',9'\n";
    s << "plot '-' using 1:2 with lines lw 2 lc rgb '" << colours[1] << "' title "
      << text("this fit: " + p.name + " = " + format_number(p.value, 4) +
              (p.hessian ? " ± " + error_text(p.error_plus) + unit + " (Hessian)"
                         : " −" + error_text(p.error_minus) + " +" + error_text(p.error_plus) + unit));
    s << ", 1 with lines dt 3 lw 1.5 lc rgb '#555555' notitle";
    for (std::size_t k = 0; k < p.published.size(); ++k)
        s << ", NaN with lines dt 2 lw 2 lc rgb '" << colours[3 + k] << "' title "
          << text(p.published[k].label + " (shaded: ±1σ)");
    s << '\n';
    data_block(s, p.points);
    s << "unset label 1\n";
    for (std::size_t k = 0; k < p.published.size(); ++k)
        s << "unset object " << 10 + k << "\nunset arrow " << 10 + k << '\n';
}

// Each band as a shaded region between value - error and value + error with
// its curve; one data block per band: Q2, value, lower, upper.
void axial_script(std::ostringstream& s, const AxialPanel& p, const std::vector<std::string>& colours) {
    s << "set title " << text(p.title) << " font ',11'\n";
    s << "set xlabel " << text(p.x_label) << "\nset ylabel " << text(p.y_label) << '\n';
    s << "unset logscale x\nunset logscale y\n";
    if (!p.Q2.empty()) s << "set xrange [" << num(p.Q2.front()) << ':' << num(p.Q2.back()) << "]\n";
    s << "set yrange [*:*]\nset key top right box opaque font ',9'\n";
    s << "plot ";
    for (std::size_t k = 0; k < p.bands.size(); ++k) {
        const std::string colour = colours[(1 + k) % colours.size()];
        s << (k ? ", " : "") << "'-' using 1:3:4 with filledcurves fc rgb '" << colour
          << "' fs transparent solid 0.25 noborder title " << text(p.bands[k].legend + " (shaded: ±1σ)")
          << ", '-' using 1:2 with lines lw 2 " << (k ? "dt 2 " : "") << "lc rgb '" << colour << "' notitle";
    }
    s << '\n';
    for (const FitBand& b : p.bands)
        for (int twice = 0; twice < 2; ++twice) {  // once for the band, once for its curve
            for (std::size_t i = 0; i < p.Q2.size(); ++i)
                s << num(p.Q2[i]) << ' ' << num(b.value[i]) << ' ' << num(b.value[i] - b.error[i]) << ' '
                  << num(b.value[i] + b.error[i]) << '\n';
            s << "e\n";
        }
}

}  // namespace

std::pair<double, double> poisson_interval(double n) {
    const double lower = n > 0.0 ? 0.5 * gsl_cdf_chisq_Pinv(one_sigma_tail, 2.0 * n) : 0.0;
    const double upper = 0.5 * gsl_cdf_chisq_Pinv(1.0 - one_sigma_tail, 2.0 * n + 2.0);
    return {lower, upper};
}

bool crowded_at_small_q2(const std::vector<double>& lo, const std::vector<double>& hi) {
    if (lo.empty() || hi.empty()) return false;
    const double low = *std::min_element(lo.begin(), lo.end());
    const double high = *std::max_element(hi.begin(), hi.end());
    return low > 0.0 && high >= 100.0 * low;
}

std::string fit_plot_script(const FitPlot& plot, const std::string& output, const std::string& format) {
    std::ostringstream s;
    const std::size_t frames = plot.frames.size() + plot.maps.size() + plot.profiles.size() + plot.axial.size();
    // Two columns; four for the many frames of a table in T_mu and cos(theta_mu).
    const std::size_t cols = frames > 8 ? 4 : frames > 1 ? 2 : 1, rows = (frames + cols - 1) / cols;
    const int title_height = 22 * static_cast<int>(plot.title.size());
    s << "set encoding utf8\n";
    s << "set terminal " << (format == "png" ? "pngcairo" : "svg") << " size " << 620 * cols << ','
      << 470 * rows + title_height << " enhanced font 'Sans,10'" << (format == "svg" ? " background '#ffffff'" : "")
      << '\n';
    s << "set output " << text(output) << "\nset grid\n";
    std::string title;
    for (const std::string& line : plot.title) title += (title.empty() ? "" : "\n") + line;
    s << "set multiplot layout " << rows << ',' << cols;
    if (!title.empty()) s << " title " << text(title) << " font ',11'";
    s << '\n';
    // Data, best fit, reference, then one colour per published result.
    std::size_t marks = 0;
    for (const FitProfile& p : plot.profiles) marks = std::max(marks, p.published.size());
    for (const AxialPanel& p : plot.axial) marks = std::max(marks, p.bands.size() > 2 ? p.bands.size() - 2 : 0);
    // Data in black, then the palette's order.
    const std::vector<std::string> palette = distinct_colours(7 + marks);
    std::vector<std::string> colours{palette[6]};
    for (std::size_t k = 0; k < palette.size(); ++k)
        if (k != 6) colours.push_back(palette[k]);
    for (const FitFrame& f : plot.frames) frame_script(s, f, colours);
    for (const CellMap& m : plot.maps) map_script(s, m);
    for (const FitProfile& p : plot.profiles) profile_script(s, p, colours);
    for (const AxialPanel& p : plot.axial) axial_script(s, p, colours);
    s << "unset multiplot\n";
    return s.str();
}

}  // namespace qe_tables
