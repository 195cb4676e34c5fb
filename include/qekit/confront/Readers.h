// Readers.h: text files of neutrino fluxes, binned measurements and
// covariance matrices.
//
// Every file is text: lines whose first non-blank character is '#' are
// comments, blank lines are skipped, every other line is a row of numbers
// separated by white space, each in decimal notation (no hexadecimal, no
// "inf" or "nan").  A UTF-8 byte-order mark opening the file is skipped.
// Anything malformed stops the reader with a
// ReadError whose message is one line, "FILE:LINE: problem" (LINE is left out
// when the problem is the file as a whole).  Nothing is guessed.
#pragma once

#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

namespace confront {

struct ReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------
// Flux: phi(E) as a density per GeV on a sequence of segments.  On a segment
// [e_lo, e_hi] phi runs linearly from phi_lo to phi_hi (equal for a
// histogram bin); outside every segment phi = 0.
// ---------------------------------------------------------------------------
struct FluxSegment {
    double e_lo, e_hi;      // GeV
    double phi_lo, phi_hi;  // per GeV, at e_lo and e_hi
};

struct Flux {
    std::vector<FluxSegment> segments;  // sorted, not overlapping
    // Integral of phi over all energies (the flux's own units times GeV).
    double total() const;
    // phi(E) per GeV.
    double density(double e) const;
};

// How a flux file states phi.
enum class FluxForm {
    // Three columns E_low E_high content: the content of each bin (any units
    // per bin); phi = content / (E_high - E_low) on the bin.
    content_per_bin,
    // Two columns E phi: points on a curve, phi a density per GeV, linear
    // between points.
    density_points,
    // Three columns E_low E_high phi: a histogram of the density per GeV
    // (any units per GeV); phi is constant on the bin, its content
    // phi * (E_high - E_low).
    density_per_bin,
    // Four columns E_low E_high content other: the content of each bin as
    // for content_per_bin; the fourth column (another component of the same
    // beam, e.g. MiniBooNE's wrong-sign flux) must be a number >= 0 and is
    // not used.
    content_per_bin_and_other,
};

Flux read_flux(std::istream& in, const std::string& file, FluxForm form);
Flux read_flux_file(const std::string& path, FluxForm form);

// ---------------------------------------------------------------------------
// Binned measurement: Q^2 bins (GeV^2) with a value and its error.
// ---------------------------------------------------------------------------
struct BinnedLayout {
    int columns;                     // numbers on every row
    int value_column;                // 0-based; columns 0 and 1 are the bin edges
    std::vector<int> error_columns;  // added in quadrature; empty for event counts
};

struct Binned {
    std::vector<double> lo, hi;  // bin edges
    std::vector<double> value;   // as in the file
    std::vector<double> error;   // as in the file; empty for event counts
    std::size_t size() const { return lo.size(); }
};

// The largest event count a bin may hold.  The largest samples of
// quasi-elastic events hold some 1e6 events in all; the bound keeps counts
// far below 2^53 ~ 9e15, where doubles stop holding every integer and the
// Poisson likelihood's 2 (mu - n + n ln(n/mu)) loses the resolution of a
// Delta chi^2 of 1 (its rounding is about n times 2.2e-16).
constexpr double largest_event_count = 1e12;

// Bins must have lo < hi and lie in increasing order without overlap; a value
// of an event count must be >= 0 and at most largest_event_count, an error
// > 0.  A number of the file must be 0 or of magnitude at least the smallest
// normal double (a subnormal keeps too few bits).  Values and errors are
// multiplied by scale (a unit factor); a product that overflows is an error
// of its line.
Binned read_binned(std::istream& in, const std::string& file, const BinnedLayout& layout, double scale = 1.0);
Binned read_binned_file(const std::string& path, const BinnedLayout& layout, double scale = 1.0);

// ---------------------------------------------------------------------------
// Covariance: n rows of n numbers, symmetric, positive definite, row-major;
// n = 0 takes n from the file (the numbers on its first row).  Elements are
// multiplied by scale (a unit factor); a product that overflows is an error.
// ---------------------------------------------------------------------------
struct Matrix {
    std::size_t n = 0;
    std::vector<double> a;  // a[i * n + j]
    double operator()(std::size_t i, std::size_t j) const { return a[i * n + j]; }
};

Matrix read_covariance(std::istream& in, const std::string& file, std::size_t n, double scale = 1.0);
Matrix read_covariance_file(const std::string& path, std::size_t n, double scale = 1.0);

// ---------------------------------------------------------------------------
// Cell table: a measurement in cells of the muon's cos(theta) (angle to the
// beam) and kinetic energy T (GeV), six columns a row,
//   cos_low cos_high T_low T_high value error,
// in any order.  Each cell has cos_low < cos_high inside [-1, 1], 0 <= T_low
// < T_high, an error > 0, and no two cells overlap (a common edge is fine).
// Values are multiplied by value_scale and errors by error_scale (unit
// factors, which may differ: MiniBooNE's neutrino table states its errors in
// a ten times smaller unit than its values); a product that overflows is an
// error of its line.
// ---------------------------------------------------------------------------
struct CellTable {
    std::vector<double> cos_lo, cos_hi;  // cos(theta_mu)
    std::vector<double> t_lo, t_hi;      // T_mu, GeV
    std::vector<double> value, error;    // scaled
    std::size_t size() const { return value.size(); }
};

CellTable read_cells(std::istream& in, const std::string& file, double value_scale = 1.0, double error_scale = 1.0);
CellTable read_cells_file(const std::string& path, double value_scale = 1.0, double error_scale = 1.0);

// Values of a form factor at points in Q^2 with their covariance: one row per
// point, "Q2 value c_i1 ... c_in" (n = the number of rows, c_ij the
// covariance of values i and j).  Q2 > 0 (GeV^2) in strictly increasing
// order, every value positive, the covariance symmetric and positive
// definite.
// ---------------------------------------------------------------------------
struct FormFactorPoints {
    std::vector<double> q2;  // GeV^2
    std::vector<double> value;
    Matrix covariance;  // n = q2.size()
};

FormFactorPoints read_form_factor_points(std::istream& in, const std::string& file);
FormFactorPoints read_form_factor_points_file(const std::string& path);

}  // namespace confront
