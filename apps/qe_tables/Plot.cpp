#include "Plot.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "CliSupport.h"
#include "qekit/compute/NuclearModels.h"

namespace qe_tables {

namespace {

// A gnuplot single-quoted string: a quote inside is written twice.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

// With `literal`, noenhanced makes gnuplot print characters such as _ and ^ as they are; without
// it they are markup for subscripts and superscripts.
std::string title(const std::string& text, bool literal) {
    return "title " + quoted(text) + (literal ? " noenhanced" : "");
}

// Column 0 is the abscissa of every block. The closing "e" ends the block; without it gnuplot
// would read the commands that follow as data.
void inline_data(std::ostringstream& script, const Table& table, std::size_t column) {
    for (const std::vector<double>& row : table.rows)
        script << format_number(row[0]) << ' ' << format_number(row[column]) << '\n';
    script << "e\n";
}

// x, value - error, value + error: the 1-sigma band of a column.
void inline_band(std::ostringstream& script, const Table& table, std::size_t column) {
    // The error is taken from the column right after the value, so callers ask has_band first; on
    // a last column the index would run past the row.
    for (const std::vector<double>& row : table.rows)
        script << format_number(row[0]) << ' ' << format_number(row[column] - row[column + 1]) << ' '
               << format_number(row[column] + row[column + 1]) << '\n';
    script << "e\n";
}

// An error column belongs to the value column directly before it. The bounds test comes first, so
// the last column simply has no band.
bool has_band(const Table& table, std::size_t column) {
    return column + 1 < table.columns.size() && table.columns[column + 1].error;
}

// A shaded 1-sigma band in the colour of linetype lt, drawn under its curve.
std::string band_element(int lt) {
    return "'-' using 1:2:3 with filledcurves fs transparent solid 0.25 noborder lc " + std::to_string(lt) + " notitle";
}

// Point types that stay apart in print: filled circle, square, triangle up,
// diamond, triangle down, pentagon, then the open ones.
constexpr int point_types[] = {7, 5, 9, 13, 11, 15, 6, 4, 8, 12, 10, 14};

// Wraps around after the last entry: with 12 types, k = 12 gives type 7 again, as k = 0 does.
int point_type(std::size_t k) { return point_types[k % (sizeof point_types / sizeof point_types[0])]; }

}  // namespace

// A gnuplot string in double quotes, where backslash sequences are interpreted. A line break
// becomes the two characters \n, since a raw one would end the command, and each backslash is
// doubled so that one meant for enhanced text survives the string parsing: a\_b is written
// "a\\_b".
std::string double_quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The table needs at least one row, because the ranges start from rows.front(); draw_plot checks
// this. Each row needs a value for every column. `format` is "png" or anything else, which is
// drawn as svg.
std::string plot_script(const Table& table, const std::string& file, const std::string& format) {
    std::ostringstream s;
    s << "set encoding utf8\n";
    if (format == "png")
        s << "set terminal pngcairo size 960," << table.plot_height << " enhanced font 'Sans,11'\n";
    else
        s << "set terminal svg size 960," << table.plot_height << " enhanced font 'Sans,11' background '#ffffff'\n";
    s << "set output " << quoted(file) << '\n';
    s << "set grid\n";
    // Every curve and every data set in a colour of its own, and a dash
    // pattern per curve so that curves lying on top of each other both show.
    std::size_t curves = 0;
    // Starts at 1 because column 0 is the abscissa. Error columns get no colour of their own, as a
    // band borrows that of its curve.
    for (std::size_t j = 1; j < table.columns.size(); ++j)
        if (!table.columns[j].error) ++curves;
    // One list serves curves first and data sets after them: 9 curves and 2 data sets give 11
    // colours, 3 curves alone still give 8.
    const std::vector<std::string> colours = distinct_colours(std::max<std::size_t>(8, curves + table.data.size()));
    for (std::size_t i = 0; i < colours.size(); ++i)
        s << "set linetype " << i + 1 << " lc rgb '" << colours[i] << "' lw 2\n";
    s << "set linetype cycle " << colours.size() << '\n';
    if (table.log_x) s << "set logscale x\n";
    s << "set xlabel " << quoted(table.x_label) << '\n';
    // The configuration above the frame(s), in enhanced text.
    std::string caption;
    // The real line breaks put between the caption lines turn into \n escapes in double_quoted.
    for (const std::string& line : table.caption) caption += (caption.empty() ? "" : "\n") + line;
    if (table.panels) {
        // One small frame per quantity: their scales differ by orders of
        // magnitude (G_M^p near 2.8, F_P near -100 at Q2 = 0).  Small tick
        // labels with few digits, so that neighbouring frames stay apart.
        std::vector<std::size_t> shown;  // value columns; an error column is drawn as its value's band
        for (std::size_t j = 1; j < table.columns.size(); ++j)
            if (!table.columns[j].error) shown.push_back(j);
        const std::size_t n = shown.size();
        // Up to four frames stand in two columns, more in three. The row count below rounds up: 5
        // frames give (5 + 2) / 3 = 2 rows of 3, with one place left empty.
        const std::size_t cols = n > 4 ? 3 : 2;
        s << "set tics font ',9'\nset format y '%g'\nset format x '%g'\nset xlabel font ',9'\n";
        s << "set multiplot layout " << (n + cols - 1) / cols << ',' << cols;
        if (!caption.empty()) s << " title " << double_quoted(caption) << " font ',11'";
        s << '\n';
        for (std::size_t j : shown) {
            const Column& column = table.columns[j];
            if (column.log_magnitude) {
                // |F_P| spans orders of magnitude from its pion pole at Q2 = 0.
                s << "set title " << quoted("|" + column.legend + "| (log scale)") << '\n';
                // Settings carry over from frame to frame. The range is reset here because an
                // earlier constant quantity may have fixed it, and the log scale is removed again
                // after the plot so that the next frame is linear.
                s << "set logscale y\nset yrange [*:*]\n";
                // A log axis cannot show negative values, hence the magnitude. No band is drawn in
                // this kind of frame, even when an error column follows.
                s << "plot '-' using 1:(abs($2)) with lines lt 1 lw 2 notitle\n";
                inline_data(s, table, j);
                s << "unset logscale y\n";
                continue;
            }
            s << "set title " << quoted(column.legend) << '\n';
            // A constant quantity (G_E^n "zero") gets a range around its
            // value instead of gnuplot's warning about an empty one.
            double lo = table.rows.front()[j], hi = lo;
            for (const std::vector<double>& row : table.rows) {
                lo = std::min(lo, row[j]);
                hi = std::max(hi, row[j]);
            }
            // The tolerance is relative for large values and absolute below 1, so rounding noise
            // counts as constant. A column of zeros gets the range -1 to 1. Only the values are
            // compared, not their errors.
            if (hi - lo <= 1e-9 * std::max(1.0, std::abs(hi)))
                s << "set yrange [" << format_number(lo - 1.0) << ':' << format_number(hi + 1.0) << "]\n";
            else
                s << "set yrange [*:*]\n";
            // Two plot elements need two data blocks in the same order: the band first, so that it
            // lies underneath, then the curve.
            if (has_band(table, j)) {
                s << "plot " << band_element(1) << ", '-' using 1:2 with lines lt 1 lw 2 notitle\n";
                inline_band(s, table, j);
            } else {
                s << "plot '-' using 1:2 with lines lt 1 lw 2 notitle\n";
            }
            inline_data(s, table, j);
        }
        s << "unset multiplot\n";
        return s.str();
    }
    s << "set ylabel " << quoted(table.y_label) << '\n';
    // The abscissa spans the curves and data exactly (a log axis would
    // round it out to whole decades).
    double x_lo = table.rows.front()[0], x_hi = x_lo;
    for (const std::vector<double>& row : table.rows) {
        x_lo = std::min(x_lo, row[0]);
        x_hi = std::max(x_hi, row[0]);
    }
    for (const Measurement& m : table.data)
        for (double x : m.x) {
            x_lo = std::min(x_lo, x);
            x_hi = std::max(x_hi, x);
        }
    // With a single abscissa the range would have no width, so the choice is left to gnuplot.
    if (x_hi > x_lo) s << "set xrange [" << format_number(x_lo) << ':' << format_number(x_hi) << "]\n";
    s << "set key " << table.key << '\n';
    if (!caption.empty()) s << "set title " << double_quoted(caption) << " font ',11'\n";
    s << "plot ";
    bool first = true;
    // Counts the curves from 1 while columns are skipped, so it serves as linetype and dash
    // number, and less one as colour index. After the loop it holds the number of curves, which
    // the data sets continue from.
    int curve = 0;
    for (std::size_t j = 1; j < table.columns.size(); ++j) {
        if (table.columns[j].error) continue;
        ++curve;
        const std::string colour = " lc rgb '" + colours[static_cast<std::size_t>(curve - 1)] + "'";
        if (has_band(table, j)) {
            // `first` decides on the separating comma, and a band may be the very first element,
            // so it has to be cleared here as well as after the curve.
            s << (first ? "" : ", ") << band_element(curve);
            first = false;
        }
        s << (first ? "" : ", ") << "'-' using 1:2 with lines lt " << curve << colour << " lw 2 dt " << curve << ' '
          << title(table.columns[j].legend, table.columns[j].literal_legend);
        first = false;
    }
    // Data sets take the linetypes and colours after those of the curves: with 3 curves, the first
    // set uses linetype 4 and colours[3]. Experiment names are printed literally, so an underscore
    // in one stays an underscore.
    for (std::size_t d = 0; d < table.data.size(); ++d) {
        s << (first ? "" : ", ") << "'-' using 1:2:3 with yerrorbars lt " << curve + 1 + static_cast<int>(d)
          << " lc rgb '" << colours[static_cast<std::size_t>(curve) + d] << "' pt " << point_type(d) << " ps 0.8 "
          << title(table.data[d].experiment, true);
        first = false;
    }
    s << '\n';
    // The data blocks repeat the order of the plot command: for each value column its band, if
    // any, then its curve, and after all columns the measurements. A change to one loop needs the
    // same change in the other.
    for (std::size_t j = 1; j < table.columns.size(); ++j) {
        if (table.columns[j].error) continue;
        if (has_band(table, j)) inline_band(s, table, j);
        inline_data(s, table, j);
    }
    for (const Measurement& m : table.data) {
        // x, y and err are read in parallel, so y and err must be at least as long as x.
        for (std::size_t i = 0; i < m.x.size(); ++i)
            s << format_number(m.x[i]) << ' ' << format_number(m.y[i]) << ' ' << format_number(m.err[i]) << '\n';
        s << "e\n";
    }
    return s.str();
}

// Finds an executable as a shell would: a name with a slash is taken as a path and not searched
// for, any other is looked up in the folders of PATH in order. Empty when nothing fits.
std::string find_program(const std::string& name) {
    if (name.empty()) return {};
    if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : std::string();
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty entry in PATH stands for the current folder.
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
        struct stat st;
        // Folders usually carry the execute permission too, so access alone would accept a folder
        // of that name; the file must be a regular one.
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// The ending in lower case, "png" or "svg", else empty: "a.PNG" gives "png". A dot in a folder
// name does no harm, since "out.d/plot" yields "d/plot", which matches neither.
std::string plot_format(const std::string& file) {
    const std::size_t dot = file.rfind('.');
    if (dot == std::string::npos) return {};
    std::string ext = file.substr(dot + 1);
    // tolower is undefined for negative values other than EOF, which a plain char outside ASCII
    // can have, hence the cast to unsigned char.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == "png" || ext == "svg" ? ext : std::string();
}

void check_plot_target(const std::string& file) {
    if (file.empty()) throw UsageError{"--plot needs a file name"};
    if (plot_format(file).empty()) throw UsageError{"--plot: '" + file + "' must end in .png or .svg"};
    const std::size_t slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw RunError{"cannot draw " + file + ": the folder " + folder + " does not exist"};
    if (stat(file.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) throw RunError{"cannot draw " + file + ": it is a folder"};
    // Whether the folder takes a new file, tried rather than judged from its
    // permission bits: root passes access(W_OK) in /proc and sysfs too, where
    // no file can be made and gnuplot would fail only after the computing.
    std::string probe = (folder == "/" ? std::string() : folder) + "/.qe_tables_plot_probe.XXXXXX";
    const int fd = mkstemp(probe.data());
    if (fd < 0) {
        const int error = errno;
        throw RunError{"cannot draw " + file + ": cannot create a file in the folder " + folder + ": " +
                       std::strerror(error)};
    }
    close(fd);
    std::remove(probe.c_str());
}

namespace {

// Removes a file when it goes out of scope, unless released.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
    ~TemporaryFile() {
        if (!path_.empty()) std::remove(path_.c_str());
    }
    // Not copyable: two owners of one path would each try to remove it, the first while the second
    // still needs the file.
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    const std::string& path() const { return path_; }
    void release() { path_.clear(); }

private:
    std::string path_;
};

// A new empty file from a mkstemp template; empty on failure.
std::string make_temporary(std::string pattern) {
    // mkstemp writes the chosen name into the pattern itself, which therefore must end in XXXXXX,
    // and creates the file at once, so no other process can take the name.
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return {};
    // Only the name is needed from here on; gnuplot and the shell open the file by it.
    close(fd);
    return pattern;
}

// The last line of a file that is not blank, for a message.
std::string last_line(const std::string& path) {
    std::FILE* in = std::fopen(path.c_str(), "r");
    if (!in) return {};
    std::string last, line;
    for (int c; (c = std::fgetc(in)) != EOF;) {
        if (c == '\n') {
            // A line holding just blanks and carets is skipped as well: gnuplot marks the place of
            // an error with a caret on a line of its own, which says nothing without its context.
            if (line.find_first_not_of(" \t^") != std::string::npos) last = line;
            line.clear();
        } else {
            line += static_cast<char>(c);
        }
    }
    // The last line may lack its line break, in which case the loop has not looked at it yet.
    if (line.find_first_not_of(" \t^") != std::string::npos) last = line;
    std::fclose(in);
    return last;
}

// One word for the shell. Nothing can be escaped inside single quotes, so a quote closes the
// string, stands escaped, and opens it again: it's becomes 'it'\''s'.
std::string shell_quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace

std::string draw_plot(const Table& table, const std::string& file, const std::string& gnuplot) {
    // Has to come before plot_script, which reads the first row without asking.
    if (table.rows.empty()) return "cannot draw " + file + ": the table is empty";
    return draw_script(
        [&table](const std::string& output, const std::string& format) { return plot_script(table, output, format); },
        file, gnuplot);
}

// The callback receives the path of the temporary file, not of the target, and the format; its
// script must write to the path it is given. Returns an empty string on success, else the whole
// message.
std::string draw_script(const std::function<std::string(const std::string&, const std::string&)>& script_for_file,
                        const std::string& file, const std::string& gnuplot) {
    const std::string format = plot_format(file);
    if (format.empty()) return "cannot draw " + file + ": the plot file must end in .png or .svg";
    const std::string program = find_program(gnuplot);
    if (program.empty()) return "cannot draw " + file + ": " + gnuplot + " not found (Debian package gnuplot-nox)";

    // gnuplot draws into a new file beside the target, renamed over it only
    // once complete: a failed plot leaves no partial file and keeps an older
    // one.  Its standard output goes nowhere (when it cannot open its output
    // file it writes the image there instead), its messages to a log.
    const std::size_t slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
    const std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return "cannot draw " + file + ": the folder " + folder + " does not exist";
    if (access(folder.c_str(), W_OK) != 0) return "cannot draw " + file + ": the folder " + folder + " is not writable";
    if (base.empty()) return "cannot draw " + file + ": no file name";
    // The file lies in the target's own folder so that the rename stays within one file system,
    // where it replaces the old file in one step. For the root the folder part is dropped, giving
    // "/.plot.png.XXXXXX" rather than a double slash.
    TemporaryFile image(make_temporary((folder == "/" ? std::string() : folder) + "/." + base + ".XXXXXX"));
    if (image.path().empty()) return "cannot draw " + file + ": cannot create a file in " + folder;
    const char* tmpdir = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. The log is removed on every return, being never released.
    TemporaryFile log(make_temporary(std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/qe_tables_gnuplot.XXXXXX"));
    if (log.path().empty()) return "cannot draw " + file + ": cannot create a temporary file";

    const std::string script = script_for_file(image.path(), format);
    // The lone "-" makes gnuplot read its commands from standard input, which is the pipe. Both
    // paths pass through the shell and so need its quoting.
    const std::string command = shell_quoted(program) + " - >/dev/null 2>" + shell_quoted(log.path());
    FILE* pipe = popen(command.c_str(), "w");
    if (!pipe) return "cannot draw " + file + ": cannot start " + program;
    const bool written = std::fwrite(script.data(), 1, script.size(), pipe) == script.size();
    // pclose waits for gnuplot to end, so the log and the image are complete only after it. It is
    // called even after a short write, or the process would be left unreaped.
    const int status = pclose(pipe);
    // Success needs all four: the whole script delivered, a status obtained, a normal end rather
    // than a signal, and exit status 0. The status is named in the message only when there is one.
    if (!written || status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        const std::string detail = last_line(log.path());
        return "cannot draw " + file + ": gnuplot failed" +
               (status != -1 && WIFEXITED(status) ? " with exit status " + std::to_string(WEXITSTATUS(status)) : "") +
               (detail.empty() ? "" : " (" + detail + ")");
    }
    // The file exists from the start, created empty by make_temporary, so its size tells whether
    // anything was drawn.
    if (stat(image.path().c_str(), &st) != 0 || st.st_size == 0)
        return "cannot draw " + file + ": gnuplot wrote no file";
    // mkstemp made the file private; a plot is as readable as any new file.
    const mode_t mask = umask(0);
    // umask can only be read by setting it, so the old value is put back at once. With a mask of
    // 022 the plot gets mode 0644.
    umask(mask);
    chmod(image.path().c_str(), 0666 & ~mask);
    if (std::rename(image.path().c_str(), file.c_str()) != 0)
        return "cannot draw " + file + ": cannot rename the new file";
    // After the rename the temporary name no longer exists, so the destructor has nothing to
    // remove.
    image.release();
    return {};
}

// Returns exactly n different colours. A longer list begins with the shorter one, so a given index
// keeps its colour whatever n is.
std::vector<std::string> distinct_colours(std::size_t n) {
    // B. Wong, Nature Methods 8, 441 (2011) (after Okabe and Ito): blue,
    // vermillion, bluish green, reddish purple, orange, sky blue, black,
    // yellow (here a darker olive, legible on white); then brown, grey,
    // violet and a dark red.
    static const char* const palette[] = {"#0072b2", "#d55e00", "#009e73", "#cc79a7", "#e69f00", "#56b4e9",
                                          "#000000", "#9a9a00", "#8c510a", "#7f7f7f", "#6a3d9a", "#b2182b"};
    std::vector<std::string> out;
    for (const char* c : palette) {
        if (out.size() == n) return out;
        out.push_back(c);
    }
    // Further colours: hues a golden angle apart, brightness alternating,
    // any repeat of an earlier colour skipped.
    for (long k = 1; out.size() < n; ++k) {
        // Hue, saturation and value turned into RGB, with h in [0, 6). For k = 1, h is about 4.308
        // and v = 0.75, so c = 0.6, x is about 0.185 and m = 0.15; sector 4 puts c in blue and x
        // in red, which gives "#5526bf".
        const double h = std::fmod(0.1 + 0.6180339887498949 * static_cast<double>(k), 1.0) * 6.0;
        const double v = k % 2 ? 0.75 : 0.5, sat = 0.8;
        const double c = v * sat, x = c * (1.0 - std::abs(std::fmod(h, 2.0) - 1.0)), m = v - c;
        double rgb[3] = {0.0, 0.0, 0.0};
        const int sector = static_cast<int>(h);
        // For each sixth of the colour circle, the channel that gets the full chroma c and the one
        // that gets x. The third stays at 0, and m then lifts all three to the wanted brightness.
        const int big[] = {0, 1, 1, 2, 2, 0}, small[] = {1, 0, 2, 1, 0, 2};
        rgb[big[sector]] = c;
        rgb[small[sector]] = x;
        char text[8];
        std::snprintf(text, sizeof text, "#%02x%02x%02x", static_cast<unsigned>(std::lround((rgb[0] + m) * 255.0)),
                      static_cast<unsigned>(std::lround((rgb[1] + m) * 255.0)),
                      static_cast<unsigned>(std::lround((rgb[2] + m) * 255.0)));
        // The loop runs on the size of the list, not on k, so a skipped repeat costs one more
        // round and never shortens the result.
        if (std::find(out.begin(), out.end(), text) == out.end()) out.push_back(text);
    }
    return out;
}

// Puts a backslash before each character that enhanced text treats as markup, so that "a_b" shows
// its underscore instead of a subscript. The result still needs double_quoted to survive in a
// script.
std::string enhanced_literal(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (std::string("_^@&~{}\\").find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

// For captions only, not for data: the true minus sign is no number syntax to gnuplot. Every
// hyphen is replaced, that of an exponent too, and the search ends because the replacement
// contains none.
std::string reader_number(double value, int digits) {
    std::string text = format_number(value, digits);
    for (std::size_t at; (at = text.find('-')) != std::string::npos;) text.replace(at, 1, "\u2212");
    return text;
}

namespace {

// Flavour of the neutrino and symbol of the charged lepton: "μ" for "mu".
std::string lepton_symbol(const ModelConfig& config) {
    // Any other name, an empty one included, falls through to the general ℓ, which
    // reaction_caption takes as the sign to state the mass instead.
    if (config.lepton == "e") return "e";
    if (config.lepton == "mu") return "μ";
    if (config.lepton == "tau") return "τ";
    return "ℓ";
}

// "G_E^p" and its like, in the order G_E^p, G_E^n, G_M^p, G_M^n.
constexpr const char* form_factor_symbols[] = {"G@^p_E", "G@^n_E", "G@^p_M", "G@^n_M"};

}  // namespace

std::string reaction_caption(const ModelConfig& config) {
    const std::string l = lepton_symbol(config);
    const bool neutrino = config.isign < 0;
    std::string text = neutrino ? "ν" : "ν̄";
    if (l != "ℓ") text += "_" + l;
    text += neutrino ? " n → " + l + "^- p" : " p → " + l + "^+ n";
    if (l == "ℓ") text += config.m_l == 0.0 ? " (massless lepton)" : " (m_ℓ = " + reader_number(config.m_l) + " GeV)";
    return text + enhanced_literal(make_cross_section_model(config)->description().reaction);
}

// Only m_A is read from every model; all else comes from the first, so the models should differ in
// nothing but their axial mass. An empty list makes at(0) throw. A non-empty `m_A_text` replaces
// the list of masses.
std::string form_factor_caption(const std::vector<ModelConfig>& models, const std::string& m_A_text) {
    const ModelConfig& config = models.at(0);
    const std::string names[] = {config.gep, config.gen, config.gmp, config.gmn};
    std::string text;
    if (names[0] == names[1] && names[0] == names[2] && names[0] == names[3]) {
        text = enhanced_literal(names[0]);
    } else {
        // One group per parametrization, in the order of first use: "Olsson
        // G_E^p, G_M^p, G_M^n; G_E^n = 0".
        std::vector<std::string> order;
        // Index 1 is G_E^n, where "zero" is left out of the groups and written as "= 0" at the
        // end. In any other place "zero" is listed like a parametrization.
        for (std::size_t k = 0; k < 4; ++k)
            if (!(k == 1 && names[k] == "zero") && std::find(order.begin(), order.end(), names[k]) == order.end())
                order.push_back(names[k]);
        for (const std::string& name : order) {
            text += (text.empty() ? "" : "; ") + enhanced_literal(name);
            std::string symbols;
            for (std::size_t k = 0; k < 4; ++k)
                if (names[k] == name && !(k == 1 && name == "zero"))
                    symbols += std::string(symbols.empty() ? " " : ", ") + form_factor_symbols[k];
            text += symbols;
        }
        if (names[1] == "zero") text += "; G@^n_E = 0";
    }
    // A z expansion has no axial mass, so these cases leave out m_A and also ignore `m_A_text`.
    // The named fits are compared before the general expansion, which can only state its shape.
    if (config.axial == "zexp_deuterium")
        text += ", F_A: z expansion fitted to deuterium (Meyer et al. 2016)";
    else if (config.axial == "zexp_hydrogen")
        text += ", F_A: z expansion fitted to hydrogen (MINERvA 2023)";
    else if (config.axial == "zexp_lattice2026")
        text += ", F_A: z expansion, lattice-QCD average (Meyer 2026)";
    else if (config.axial == "zexp_hydrogen2025")
        text += ", F_A: z expansion fitted to hydrogen, k_{max} = 6 (MINERvA 2025)";
    else if (config.general_zexp())
        text += ", F_A: z expansion, k_{max} = " + std::to_string(config.zexp.kmax) +
                (config.zexp.sum_rules ? " with" : " without") + " sum rules";
    else if (!m_A_text.empty())
        text += ", " + m_A_text;
    else {
        text += ", m_A = ";
        for (std::size_t i = 0; i < models.size(); ++i) text += (i ? ", " : "") + reader_number(models[i].m_A);
        text += " GeV";
    }
    text += ", g_A = " + reader_number(config.g_A);
    if (config.g_P_fact != 1.0) text += ", F_P × " + reader_number(config.g_P_fact);
    return text;
}

std::string model_caption(const std::vector<ModelConfig>& models, const std::string& m_A_text) {
    const ModelConfig& config = models.at(0);
    std::string text = form_factor_caption(models, m_A_text);
    // A positive V_ud is shown as such; otherwise the caption gives the factor that the
    // calculation itself reports through make_elastic.
    if (config.V_ud > 0.0)
        text += ", G_F^2|V_{ud}|^2 (|V_{ud}| = " + reader_number(config.V_ud) + ")";
    else
        text += ", G_F^2 × " + reader_number(config.make_elastic().ret_coupling());
    return text;
}

std::string gas_caption(const ModelConfig& config) {
    const Description what = make_cross_section_model(config)->description();
    if (what.nucleus.empty()) return {};
    std::string text = what.nucleus + ":";
    for (std::size_t i = 0; i < what.parameters.size(); ++i) {
        const NucleusParameter& p = what.parameters[i];
        text += std::string(i ? ", " : " ") + p.symbol + " = " + reader_number(p.value) + (*p.unit ? " " : "") + p.unit;
    }
    return text;
}

std::vector<std::string> plot_caption(const std::vector<ModelConfig>& models) {
    std::vector<std::string> lines{reaction_caption(models.at(0)), model_caption(models)};
    const std::string nucleus = gas_caption(models.at(0));
    if (!nucleus.empty()) lines.push_back(nucleus);
    return lines;
}

namespace {

// An experiment's name on two lines, broken at its first comma: "JLab Hall
// A recoil polarimetry" over "Punjabi et al., Phys. Rev. C 71 (2005) 055202".
std::string two_lines(const std::string& name) {
    // Each half is escaped on its own and joined by a real line break, which double_quoted later
    // writes as \n. Later commas stay in the second line.
    const std::size_t comma = name.find(", ");
    if (comma == std::string::npos) return enhanced_literal(name);
    return enhanced_literal(name.substr(0, comma)) + "\n" + enhanced_literal(name.substr(comma + 2));
}

}  // namespace

// Column 0 of each row is the experiment's number, counted from 1 in `experiments`, with 0 for all
// together; each further column is the chi2/ndf of one parametrization, named by its legend.
std::string ratio_chi2_script(const Table& table, const std::vector<std::string>& experiments,
                              const std::string& output, const std::string& format) {
    const std::size_t rows = table.rows.size();
    std::ostringstream s;
    s << "set encoding utf8\n";
    const int height = 200 + 64 * static_cast<int>(rows);
    s << "set terminal " << (format == "png" ? "pngcairo" : "svg") << " size 1100," << height
      << " enhanced font 'Sans,10'" << (format == "svg" ? " background '#ffffff'" : "") << '\n';
    s << "set output " << quoted(output) << '\n';
    s << "set title \"μ_p G@^p_E/G@^p_M: χ^2/ndf of each parametrization against each experiment\\n"
         "(nothing fitted; ndf = number of points)\" font ',11'\n";
    s << "set logscale x\nset xlabel 'χ^2/ndf'\nset grid xtics mxtics\n";
    // One row per experiment from the top, in file order; all together last.
    std::ostringstream tics;
    double lo = 1.0, hi = 1.0;
    for (std::size_t r = 0; r < rows; ++r) {
        // Number 1 is experiments[0]. A number outside the list gets a plain label instead of
        // reading past its end.
        const int number = static_cast<int>(table.rows[r][0]);
        const std::string name = number == 0 ? std::string("all experiments together")
                                 : number >= 1 && static_cast<std::size_t>(number) <= experiments.size()
                                     ? experiments[static_cast<std::size_t>(number - 1)]
                                     : "experiment " + std::to_string(number);
        // The y axis grows upwards, so row r is placed at rows - r: three rows stand at 3, 2 and
        // 1, the first on top.
        tics << (r ? ", " : "") << double_quoted(two_lines(name)) << ' ' << rows - r;
        // Values a log axis cannot hold are left out, or the logarithm below would fail. Starting
        // from 1 keeps the reference line in range: values from 0.7 to 23 give an axis from 0.1 to
        // 100.
        for (std::size_t j = 1; j < table.rows[r].size(); ++j)
            if (table.rows[r][j] > 0.0 && std::isfinite(table.rows[r][j])) {
                lo = std::min(lo, table.rows[r][j]);
                hi = std::max(hi, table.rows[r][j]);
            }
    }
    s << "set ytics (" << tics.str() << ") font ',9'\nset yrange [0.4:" << rows + 0.6 << "]\n";
    // Decades around every value and around chi2/ndf = 1.
    s << "set xrange [" << format_number(std::pow(10.0, std::floor(std::log10(lo)))) << ':'
      << format_number(std::pow(10.0, std::ceil(std::log10(hi)))) << "]\n";
    // Separators halfway between neighbouring rows, so there is one fewer than rows.
    for (std::size_t r = 1; r < rows; ++r)
        s << "set arrow from graph 0, first " << r + 0.5 << " to graph 1, first " << r + 0.5
          << " nohead lc rgb '#bbbbbb' lw 1\n";
    s << "set key below center horizontal font ',10'\n";
    const std::size_t n = table.columns.size() - 1;
    // One colour more than there are parametrizations; the last, colours[n], is that of the
    // reference line.
    const std::vector<std::string> colours = distinct_colours(n + 1);
    s << "plot ";
    for (std::size_t j = 1; j <= n; ++j)
        s << (j > 1 ? ", " : "") << "'-' using 1:2 with points pt " << point_type(j - 1) << " ps 1.4 lc rgb '"
          << colours[j - 1] << "' " << title(table.columns[j].legend, true);
    // chi2/ndf = 1, a vertical line that the key names.
    s << ", '-' using 1:2 with lines dt 2 lw 1.5 lc rgb '" << colours[n] << "' title 'χ^2/ndf = 1'\n";
    for (std::size_t j = 1; j <= n; ++j) {
        for (std::size_t r = 0; r < rows; ++r) {
            const double v = table.rows[r][j];
            if (!(v > 0.0) || !std::isfinite(v)) continue;  // no point on a log axis: left out
            // Parametrizations side by side inside their experiment's row.
            const double y = static_cast<double>(rows - r) +
                             0.5 * (static_cast<double>(j) - 0.5 * (n + 1.0)) / static_cast<double>(n);
            // The shift stays below a quarter of a row either way, clear of the separators at half
            // a row: with n = 4, the first column lies 0.1875 below the centre and the last as
            // much above.
            s << format_number(v) << ' ' << format_number(y) << '\n';
        }
        // Written even when every point was left out, since a missing block would shift all later
        // data to the wrong element.
        s << "e\n";
    }
    // The block of the reference line, last as in the plot command: two points at x = 1, spanning
    // the same heights as the yrange above.
    s << "1 0.4\n1 " << rows + 0.6 << "\ne\n";
    return s.str();
}

}  // namespace qe_tables
