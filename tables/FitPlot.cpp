// FitPlot.cpp: the gnuplot script of a fit's plot.
#include "FitPlot.h"

#include <sstream>

namespace qe_tables {

namespace {

// A gnuplot string in single quotes, where '' stands for one quote.
std::string gnuplot_quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

}  // namespace

// Data are written inline: each '-' in a plot command reads the next block up to a line "e", so
// blocks must follow in the order of the plot's elements. labels must match names by index, and
// profiles must match parameters.
std::string fit_plot_script(const Table& table, const std::vector<std::string>& names,
                            const std::vector<std::string>& labels, const std::vector<std::string>& parameters,
                            const std::vector<std::vector<std::pair<double, double>>>& profiles,
                            const std::string& output, const std::string& format) {
    std::ostringstream s;
    const std::size_t frames = names.size() + parameters.size();
    // Rows round up: 3 datasets and 2 parameters make 5 frames, so 2 columns, (5 + 1) / 2 = 3 rows
    // and a size of 960,1200.
    const std::size_t cols = frames > 1 ? 2 : 1, rows = (frames + cols - 1) / cols;
    s << "set encoding utf8\n";
    s << "set terminal " << (format == "png" ? "pngcairo" : "svg") << " size " << 480 * cols << ',' << 400 * rows
      << " enhanced font 'Sans,10'" << (format == "svg" ? " background '#ffffff'" : "") << '\n';
    s << "set output " << gnuplot_quoted(output) << "\nset grid\nset multiplot layout " << rows << ',' << cols << '\n';
    for (std::size_t t = 0; t < names.size(); ++t) {
        s << "set title " << gnuplot_quoted(names[t]) << " noenhanced\nset xlabel 'Q^2 (GeV^2)'\nset logscale y\n"
          << "set ylabel '" << labels[t] << "'\nplot '-' using 1:2:3 with yerrorbars pt 7 ps 0.6 title 'data', "
          << "'-' using 1:2 with steps lw 2 title 'best fit'\n";
        // Dataset numbers in column 1 count from 1, hence t + 1. Points at or below zero are left
        // out because the y axis is logarithmic.
        for (const auto& row : table.rows)
            if (row[1] == static_cast<double>(t + 1) && row[4] > 0.0)
                s << row[0] << ' ' << row[4] << ' ' << row[5] << '\n';
        s << "e\n";
        // With steps, a value is held from its x to the next point's x, so each fit value is
        // placed at its bin's low edge.
        for (const auto& row : table.rows)
            if (row[1] == static_cast<double>(t + 1)) s << row[2] << ' ' << row[6] << '\n';
        // The last bin has no following point, so its value is repeated at its high edge. Bins 0-1
        // and 1-2 with fits 5 and 3 give (0,5), (1,3), (2,3). This relies on a dataset's rows
        // being in ascending Q2.
        for (auto it = table.rows.rbegin(); it != table.rows.rend(); ++it)
            if ((*it)[1] == static_cast<double>(t + 1)) {
                s << (*it)[3] << ' ' << (*it)[6] << '\n';
                break;
            }
        // Settings carry over between multiplot frames, so the log scale is undone before the
        // profiles.
        s << "e\nunset logscale y\n";
    }
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        // The constant 1 draws a dashed line at Delta chi^2 = 1, the usual 1-sigma level for one
        // parameter; being a function, it needs no data block.
        s << "set title 'profile of " << parameters[i] << "' noenhanced\nset xlabel '" << parameters[i]
          << "' noenhanced\nset ylabel '{/Symbol D}{/Symbol c}^2'\nset yrange [0:*]\n"
          << "plot '-' using 1:2 with linespoints lw 2 pt 7 ps 0.5 notitle, 1 with lines dt 2 notitle\n";
        for (const auto& p : profiles[i]) s << p.first << ' ' << p.second << '\n';
        s << "e\nset yrange [*:*]\n";
    }
    s << "unset multiplot\n";
    return s.str();
}

}  // namespace qe_tables
