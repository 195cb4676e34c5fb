/*
 * Turns text tables of numbers into checked fluxes, binned data, covariances, cells and form
 * factor points. Each reader first calls rows(), which splits the lines, converts words through
 * number() and keeps line numbers, so that the later checks on order, sign and overlap can say
 * where a problem stands. The first problem throws ReadError, so a caller gets a complete result
 * or none. The stream versions do the work and the path versions only open the file for them.
 * read_form_factor_points hands its covariance part on to read_covariance rather than repeating
 * those checks.
 */
#include "qekit/confront/Readers.h"

#include <gsl/gsl_linalg.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

#include "qekit/numerics/Gsl.h"

namespace confront {

namespace {

// One row of numbers and the line it came from.
struct Row {
    // Counted from 1 over all lines of the input, skipped ones included, so it matches what an
    // editor shows.
    int line;
    std::vector<double> x;
};

// Being [[noreturn]], it lets callers use a value right after a check without an else branch.
[[noreturn]] void fail(const std::string& file, int line, const std::string& problem) {
    throw ReadError(file + ":" + std::to_string(line) + ": " + problem);
}

[[noreturn]] void fail(const std::string& file, const std::string& problem) { throw ReadError(file + ": " + problem); }

std::string shown(const std::string& word) {
    // A word is quoted as read, cut short and with control bytes replaced,
    // so the message stays one printable line.
    std::string s = word.size() > 40 ? word.substr(0, 40) + "..." : word;
    // Bytes from 0x7f up are replaced too, so a UTF-8 letter of two bytes shows as two question
    // marks.
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) c = '?';
    return "'" + s + "'";
}

// x with the 17 significant digits that name a double exactly.
std::string exact(double x) {
    std::ostringstream s;
    s.precision(std::numeric_limits<double>::max_digits10);
    s << x;
    return s.str();
}

// A decimal number: digits with an optional sign, decimal point and
// exponent.  strtod alone would also take hexadecimal (0x10 = 16), "inf" and
// "nan", and would stop at a NUL byte inside the word.
double number(const std::string& word, const std::string& file, int line) {
    // The character filter runs before strtod and also demands a digit, so "e", "." and "0x10" all
    // end here.
    if (word.find_first_not_of("0123456789+-.eE") != std::string::npos ||
        word.find_first_of("0123456789") == std::string::npos) {
        // The word without its leading signs, in lower case, serves only to choose the message:
        // "-Inf" becomes "inf" and is called not finite. A word made of signs alone is kept whole,
        // because substr would throw on npos.
        std::string bare =
            word.substr(word.find_first_not_of("+-") == std::string::npos ? 0 : word.find_first_not_of("+-"));
        for (char& c : bare) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const bool special = bare == "inf" || bare == "infinity" || bare.rfind("nan", 0) == 0;
        fail(file, line, shown(word) + (special ? " is not a finite number" : " is not a number"));
    }
    const char* begin = word.c_str();
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an older ERANGE
    // would otherwise reject a good number.
    errno = 0;
    const double value = std::strtod(begin, &end);
    // Words such as "1-2" or "1.2.3" pass the character filter; strtod stops partway through them,
    // and the end pointer shows it.
    if (end != begin + word.size()) fail(file, line, shown(word) + " is not a number");
    // Overflow, as in "1e999", gives infinity and also sets ERANGE. It has to be caught first so
    // that the ERANGE test below means underflow alone.
    if (!std::isfinite(value)) fail(file, line, shown(word) + " is not a finite number");
    // strtod sets ERANGE on underflow: a subnormal result, which keeps fewer
    // than 53 bits, or a 0 rounded from a nonzero number.
    if (errno == ERANGE || (value != 0.0 && std::fabs(value) < std::numeric_limits<double>::min()))
        fail(file, line,
             shown(word) + " is nonzero but below " + exact(std::numeric_limits<double>::min()) +
                 ", the smallest normal double, in magnitude");
    return value;
}

// The rows of numbers, every one of them with `columns` numbers (when
// columns > 0).
std::vector<Row> rows(std::istream& in, const std::string& file, std::size_t columns) {
    std::vector<Row> out;
    std::string text;
    int line = 0;
    while (std::getline(in, text)) {
        // Counted before any line is skipped; otherwise blank and comment lines would shift the
        // numbers in later messages.
        ++line;
        // A UTF-8 byte-order mark, as some editors write, is not part of the text.
        if (line == 1 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
        std::istringstream words(text);
        std::string word;
        // Only a '#' that starts the first word makes a comment. One further along the line goes
        // to number() and is an error.
        if (!(words >> word) || word[0] == '#') continue;
        Row row{line, {number(word, file, line)}};
        while (words >> word) row.x.push_back(number(word, file, line));
        if (columns > 0 && row.x.size() != columns)
            fail(file, line, std::to_string(columns) + " numbers expected, found " + std::to_string(row.x.size()));
        out.push_back(std::move(row));
    }
    // getline ends the loop the same way at the end of the input and on a failed read; without
    // this test a broken read would pass for a shorter table.
    if (in.bad()) fail(file, "read error");
    return out;
}

// Ten digits keep messages readable; exact() is for where every bit counts.
std::string num(double x) {
    std::ostringstream s;
    s.precision(10);
    s << x;
    return s.str();
}

// Bin [lo, hi] of a row after the bin that ended at previous_hi.
void check_bin(double lo, double hi, double previous_hi, bool first, const std::string& file, int line) {
    if (!(lo < hi)) fail(file, line, "bin [" + num(lo) + ", " + num(hi) + "] has its lower edge not below its upper");
    // Touching bins and gaps are both allowed: after a bin ending at 1, one starting at 1 or 1.5
    // passes and one starting at 0.9 fails. For the first bin previous_hi means nothing and is
    // ignored.
    if (!first && lo < previous_hi)
        fail(file, line,
             "bin [" + num(lo) + ", " + num(hi) + "] overlaps or precedes the bin ending at " + num(previous_hi));
}

std::ifstream open(const std::string& path) {
    std::ifstream in(path);
    if (!in) fail(path, "cannot open");
    return in;
}

// x * scale, which must stay a finite number.
double scaled(double x, double scale, const std::string& what, const std::string& file, int line) {
    // Both factors may be finite and the product not: 1e300 * 1e10 is infinite.
    const double y = x * scale;
    if (!std::isfinite(y))
        fail(file, line, what + " " + num(x) + " times the unit factor " + num(scale) + " overflows");
    return y;
}

}  // namespace

double Flux::total() const {
    double sum = 0.0;
    // The trapezoid rule is exact here because the flux is linear within a segment. From 1 to 3
    // over a width of 2 it gives 4; a flat segment reduces to height times width.
    for (const FluxSegment& s : segments) sum += 0.5 * (s.phi_lo + s.phi_hi) * (s.e_hi - s.e_lo);
    return sum;
}

double Flux::density(double e) const {
    // Both edges belong to a segment and the first match wins, so at an edge shared by two flat
    // bins the lower bin's value is returned. An energy in a gap or outside the range gives 0. The
    // division needs e_lo < e_hi, which read_flux ensures for its segments.
    for (const FluxSegment& s : segments)
        if (e >= s.e_lo && e <= s.e_hi) return s.phi_lo + (s.phi_hi - s.phi_lo) * (e - s.e_lo) / (s.e_hi - s.e_lo);
    return 0.0;
}

Flux read_flux(std::istream& in, const std::string& file, FluxForm form) {
    const bool bins = form != FluxForm::density_points;
    const bool other = form == FluxForm::content_per_bin_and_other;
    // The form fixes the row width: two edges, a value and the other column make 4, edges and a
    // value 3, an energy and its density 2.
    const std::vector<Row> r = rows(in, file, other ? 4 : bins ? 3 : 2);
    Flux flux;
    if (bins) {
        for (std::size_t i = 0; i < r.size(); ++i) {
            const double lo = r[i].x[0], hi = r[i].x[1], stated = r[i].x[2];
            // Must come before the division by hi - lo below, as it rules out a bin of zero or
            // negative width.
            check_bin(lo, hi, i ? r[i - 1].x[1] : 0.0, i == 0, file, r[i].line);
            if (lo < 0.0) fail(file, r[i].line, "negative energy " + num(lo));
            if (stated < 0.0) fail(file, r[i].line, "negative flux " + num(stated));
            // Column 4 is checked for its sign but does not enter the returned flux.
            if (other && r[i].x[3] < 0.0) fail(file, r[i].line, "negative flux " + num(r[i].x[3]) + " in column 4");
            // A content per bin spread over the bin's width, or the density itself.
            const double phi = form == FluxForm::density_per_bin ? stated : stated / (hi - lo);
            // Equal values at both ends make the segment a flat step, so total() and density()
            // need no case for bins.
            flux.segments.push_back({lo, hi, phi, phi});
        }
    } else {
        for (std::size_t i = 0; i < r.size(); ++i) {
            const double e = r[i].x[0], phi = r[i].x[1];
            if (e < 0.0) fail(file, r[i].line, "negative energy " + num(e));
            if (phi < 0.0) fail(file, r[i].line, "negative flux " + num(phi));
            if (i > 0) {
                // Strictly rising energies keep each segment's width above zero; a repeated energy
                // is refused.
                if (!(e > r[i - 1].x[0]))
                    fail(file, r[i].line, "energy " + num(e) + " does not follow " + num(r[i - 1].x[0]));
                // Each point after the first closes a segment with the one before it, so n points
                // make n - 1 segments that join without gaps.
                flux.segments.push_back({r[i - 1].x[0], e, r[i - 1].x[1], phi});
            }
        }
        // One point leaves no segment either, so this stands before the general test to give the
        // clearer message.
        if (r.size() == 1) fail(file, "a flux given by points needs at least two of them");
    }
    if (flux.segments.empty()) fail(file, "no flux values");
    // Catches a flux that is zero throughout, which passes the sign checks above, and a sum that
    // overflows.
    if (!(flux.total() > 0.0) || !std::isfinite(flux.total()))
        fail(file, "the flux integrates to " + num(flux.total()));
    return flux;
}

// value_column and error_columns index a row directly, so they must lie below layout.columns, the
// width that rows() enforces. The scale applies to values and errors, not to the Q2 edges.
Binned read_binned(std::istream& in, const std::string& file, const BinnedLayout& layout, double scale) {
    const std::vector<Row> r = rows(in, file, static_cast<std::size_t>(layout.columns));
    if (r.empty()) fail(file, "no data rows");
    Binned b;
    for (std::size_t i = 0; i < r.size(); ++i) {
        const std::vector<double>& x = r[i].x;
        check_bin(x[0], x[1], i ? b.hi.back() : 0.0, i == 0, file, r[i].line);
        if (x[0] < 0.0) fail(file, r[i].line, "negative Q2 edge " + num(x[0]));
        const double value = x[static_cast<std::size_t>(layout.value_column)];
        // A layout without error columns means event counts: the value must then be a plausible
        // count, and b.error stays empty instead of matching the bins in length.
        if (layout.error_columns.empty()) {
            if (value < 0.0) fail(file, r[i].line, "negative event count " + num(value));
            if (value > largest_event_count)
                fail(file, r[i].line,
                     "event count " + num(value) + " is above " + num(largest_event_count) +
                         ", beyond any bin's count (the Poisson likelihood needs counts far below 2^53)");
        } else {
            double error = 0.0;  // the columns added in quadrature, without overflow of the squares
            for (int c : layout.error_columns) {
                const double e = x[static_cast<std::size_t>(c)];
                if (e < 0.0) fail(file, r[i].line, "negative error " + num(e));
                // hypot combines step by step: errors 3 and 4 give 5, and 1e200 twice gives about
                // 1.4e200 although its square would overflow.
                error = std::hypot(error, e);
            }
            // Tested on the sum, so a single zero column is accepted as long as another one is
            // positive.
            if (!(error > 0.0)) fail(file, r[i].line, "zero error");
            if (!std::isfinite(error)) fail(file, r[i].line, "error too large to add in quadrature");
            b.error.push_back(scaled(error, scale, "error", file, r[i].line));
        }
        b.lo.push_back(x[0]);
        b.hi.push_back(x[1]);
        b.value.push_back(scaled(value, scale, "value", file, r[i].line));
    }
    return b;
}

// Pass n to demand an n by n matrix, or 0 to take the size from the first row. Elements are
// multiplied by scale as it stands, so for values rescaled by a factor u the matching scale is u *
// u.
Matrix read_covariance(std::istream& in, const std::string& file, std::size_t n, double scale) {
    std::vector<Row> r = rows(in, file, n);
    if (n == 0) {  // as many rows as the first has numbers
        if (r.empty()) fail(file, "no covariance rows");
        n = r.front().x.size();
        for (const Row& row : r)
            if (row.x.size() != n)
                fail(file, row.line,
                     std::to_string(n) + " numbers expected (as on the first row), found " +
                         std::to_string(row.x.size()));
    }
    // Row widths already equal n here, so this makes the matrix square before it is indexed by (i,
    // j).
    if (r.size() != n)
        fail(file, "covariance has " + std::to_string(r.size()) + " rows, " + std::to_string(n) + " expected");
    Matrix m;
    m.n = n;
    for (const Row& row : r)
        for (double x : row.x) m.a.push_back(scaled(x, scale, "element", file, row.line));
    for (std::size_t i = 0; i < n; ++i) {
        // A nonpositive diagonal would fail the factorization too, but here the message can name
        // the row and the element.
        if (!(m(i, i) > 0.0))
            fail(file, r[i].line,
                 "diagonal element " + std::to_string(i + 1) + " is " + num(m(i, i)) + ", not positive");
        // Visiting j < i tests each pair once. The tolerance is relative, to absorb rounding in
        // printed tables: 1 against 1.0000000005 passes, 1 against 1.00000001 does not. Two zeros
        // pass, since 0 > 0 is false.
        for (std::size_t j = 0; j < i; ++j) {
            const double a = m(i, j), b = m(j, i);
            if (std::fabs(a - b) > 1e-9 * std::max(std::fabs(a), std::fabs(b)))
                fail(file, r[i].line,
                     "not symmetric: element (" + std::to_string(i + 1) + "," + std::to_string(j + 1) + ") = " +
                         num(a) + " but (" + std::to_string(j + 1) + "," + std::to_string(i + 1) + ") = " + num(b));
        }
    }
    // A covariance is positive definite: its Cholesky factor C = L L^T exists
    // (GSL stops at the first row whose pivot is not positive).
    const qekit::numerics::Matrix l = qekit::numerics::make_matrix(n, n);
    // The factorization overwrites its argument, so it works on a copy and m is returned with the
    // elements as read and scaled.
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) gsl_matrix_set(l.get(), i, j, m(i, j));
    // The status can be tested only while GSL's default error handler, which aborts the program,
    // is not in force.
    const int status = gsl_linalg_cholesky_decomp1(l.get());
    if (status != GSL_SUCCESS)
        fail(file, "the covariance is not positive definite (it has no Cholesky factor): it cannot weigh the bins");
    return m;
}

// Columns are cos low, cos high, T low, T high, value, error. Cells may come in any order and
// leave holes, so each is compared with all earlier ones instead of only its predecessor.
CellTable read_cells(std::istream& in, const std::string& file, double value_scale, double error_scale) {
    const std::vector<Row> r = rows(in, file, 6);
    if (r.empty()) fail(file, "no data rows");
    CellTable c;
    // Each accepted row appends one entry to every column of c, so cell j came from r[j]; the
    // overlap message relies on this to name the earlier line.
    for (const Row& row : r) {
        const double cos_lo = row.x[0], cos_hi = row.x[1], t_lo = row.x[2], t_hi = row.x[3];
        const std::string cell =
            "cell cos [" + num(cos_lo) + ", " + num(cos_hi) + "] T [" + num(t_lo) + ", " + num(t_hi) + "] GeV";
        if (!(cos_lo < cos_hi)) fail(file, row.line, cell + " has its lower cos edge not below its upper");
        if (!(t_lo < t_hi)) fail(file, row.line, cell + " has its lower T edge not below its upper");
        if (cos_lo < -1.0 || cos_hi > 1.0) fail(file, row.line, cell + " reaches outside -1 <= cos <= 1");
        if (t_lo < 0.0) fail(file, row.line, cell + " has a negative kinetic energy");
        if (row.x[5] < 0.0) fail(file, row.line, "negative error " + num(row.x[5]));
        if (!(row.x[5] > 0.0)) fail(file, row.line, "zero error");
        // Two rectangles overlap when both their cos and their T ranges do.
        for (std::size_t j = 0; j < c.size(); ++j)
            if (cos_lo < c.cos_hi[j] && c.cos_lo[j] < cos_hi && t_lo < c.t_hi[j] && c.t_lo[j] < t_hi)
                fail(file, row.line,
                     cell + " overlaps the cell cos [" + num(c.cos_lo[j]) + ", " + num(c.cos_hi[j]) + "] T [" +
                         num(c.t_lo[j]) + ", " + num(c.t_hi[j]) + "] GeV of line " + std::to_string(r[j].line));
        // Stored after the overlap test, so a cell is not compared with itself. That test is
        // strict: cells [0, 0.1] and [0.1, 0.2] in cos share an edge and do not overlap.
        c.cos_lo.push_back(cos_lo);
        c.cos_hi.push_back(cos_hi);
        c.t_lo.push_back(t_lo);
        c.t_hi.push_back(t_hi);
        c.value.push_back(scaled(row.x[4], value_scale, "value", file, row.line));
        c.error.push_back(scaled(row.x[5], error_scale, "error", file, row.line));
        // scaled() refuses overflow but lets a tiny product round to zero: 1e-300 times 1e-100
        // gives 0, which could not serve as an error.
        if (!(c.error.back() > 0.0))
            fail(file, row.line,
                 "error " + num(row.x[5]) + " times the unit factor " + num(error_scale) + " is not positive");
    }
    return c;
}

CellTable read_cells_file(const std::string& path, double value_scale, double error_scale) {
    std::ifstream in = open(path);
    return read_cells(in, path, value_scale, error_scale);
}

FormFactorPoints read_form_factor_points(std::istream& in, const std::string& file) {
    // The width depends on the number of rows, which is known only once all are read, so rows()
    // gets 0 and the loop checks it: 3 points need 5 numbers each.
    const std::vector<Row> r = rows(in, file, 0);
    if (r.empty()) fail(file, "no points");
    const std::size_t n = r.size();
    FormFactorPoints p;
    std::ostringstream covariance;
    for (std::size_t i = 0; i < n; ++i) {
        const std::vector<double>& x = r[i].x;
        if (x.size() != n + 2)
            fail(file, r[i].line,
                 std::to_string(n + 2) + " numbers expected (Q2, value and a covariance row of the " +
                     std::to_string(n) + " points), found " + std::to_string(x.size()));
        if (!(x[0] > 0.0)) fail(file, r[i].line, "Q2 = " + num(x[0]) + " GeV^2 is not positive");
        // Q2 must rise strictly, so two points at the same Q2 are refused.
        if (i > 0 && !(x[0] > p.q2.back()))
            fail(file, r[i].line, "Q2 = " + num(x[0]) + " GeV^2 does not follow " + num(p.q2.back()) + " upwards");
        if (!(x[1] > 0.0)) fail(file, r[i].line, "value " + num(x[1]) + " is not positive");
        p.q2.push_back(x[0]);
        p.value.push_back(x[1]);
        // The covariance block goes through the covariance reader's checks,
        // each row on the line it came from.
        for (int skipped = r[i].line - (i == 0 ? 0 : r[i - 1].line) - 1; skipped > 0; --skipped) covariance << "\n";
        // With 17 significant digits each number reads back as the same double, so the trip
        // through text changes no element.
        covariance.precision(17);
        for (std::size_t j = 2; j < x.size(); ++j) covariance << (j > 2 ? " " : "") << x[j];
        covariance << "\n";
    }
    std::istringstream block(covariance.str());
    // Giving n makes the reader insist on one covariance row per point.
    p.covariance = read_covariance(block, file, n);
    return p;
}

// The path doubles as the file name in messages, here and in the other path versions.
Flux read_flux_file(const std::string& path, FluxForm form) {
    std::ifstream in = open(path);
    return read_flux(in, path, form);
}

Binned read_binned_file(const std::string& path, const BinnedLayout& layout, double scale) {
    std::ifstream in = open(path);
    return read_binned(in, path, layout, scale);
}

Matrix read_covariance_file(const std::string& path, std::size_t n, double scale) {
    std::ifstream in = open(path);
    return read_covariance(in, path, n, scale);
}

FormFactorPoints read_form_factor_points_file(const std::string& path) {
    std::ifstream in = open(path);
    return read_form_factor_points(in, path);
}

}  // namespace confront
