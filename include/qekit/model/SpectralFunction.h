// SpectralFunction.h: a hole spectral function S(p, E) read from the grid the
// community exchanges, and the global Fermi gas written on such a grid.
//
// S(p, E) is the probability density of removing from the nucleus a nucleon of
// momentum p (magnitude, MeV/c) leaving the residual nucleus with removal
// energy E (MeV): O. Benhar, A. Fabrocini, S. Fantoni, I. Sick, Nucl. Phys.
// A 579 (1994) 493.  Its integral
//   int d^3p dE S(p, E) = sum_p sum_E 4 pi p^2 Delta p Delta E S
// is a number of nucleons; which number (Z, A, 1) is a property of each file,
// not of the format, so nucleons() reports it and a caller renormalises.
//
// The grid (uniform bins, values at the bin centres), whitespace-separated:
//   n_E n_p                 the numbers of energy and momentum bins
//   E_min p_min             the lower grid edges
//   E_max p_max             the upper grid edges
//   then n_p blocks in increasing p: the block's bin-centre momentum p, then
//   n_E pairs "E S" (bin-centre removal energy, S in MeV^-4) in increasing E,
//   the pairs possibly spread over several lines.
// Delta p = (p_max - p_min)/n_p, Delta E = (E_max - E_min)/n_E; momentum bin i
// is [p_min + i Delta p, p_min + (i + 1) Delta p) (the last one ends at p_max),
// and likewise in E.
//
// What the reader holds a file to:
//   - counts: positive decimal integers; edges: finite, max > min, p_min >= 0;
//   - numbers: decimal (a Fortran exponent 1.5D-03 is read as 1.5e-03);
//   - each centre lies in its own half-open bin (hence increases), as the file
//     gives it: the centres are kept as written and used by nucleons() and
//     value(), so a file rounding its centres is read as it stands;
//   - the energies of every block agree with the first block's to 1e-6 Delta E
//     (the first block's are kept);
//   - S finite and >= 0, not all zero, and the sum above finite and positive;
//   - nothing after the last block.
// Units are MeV throughout (the grid's own), not the GeV of the rest of the model.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace nucleus {

class SpectralFunction {
public:
    struct Grid {
        int n_E = 0, n_p = 0;
        double E_min = 0, p_min = 0, E_max = 0, p_max = 0;  // MeV
        std::vector<double> p;                              // n_p bin-centre momenta, MeV/c, as the file gives them
        std::vector<double> E;  // n_E bin-centre removal energies, MeV (the first block's; every block must agree)
        std::vector<double> S;  // S[ip * n_E + iE], MeV^-4, finite and >= 0
    };

    // Reads a grid file.  std::runtime_error "PATH:LINE: what was expected and
    // what was found" on anything malformed; "PATH: cannot be opened" when the
    // file cannot be read at all.
    static SpectralFunction read(const std::string& path);
    // The same from a stream; `name` stands for the path in the messages.
    static SpectralFunction parse(std::istream& in, const std::string& name);

    // A grid made in memory, held to the reader's checks (std::invalid_argument
    // "SOURCE: problem"); `source` names where it came from.
    SpectralFunction(Grid grid, std::string source);

    const Grid& grid() const { return grid_; }
    const std::string& source() const { return source_; }
    double delta_p() const { return delta_p_; }  // MeV/c
    double delta_E() const { return delta_E_; }  // MeV

    // sum_p sum_E 4 pi p^2 Delta p Delta E S over the centres: the number of
    // nucleons the grid is normalised to.
    double nucleons() const { return nucleons_; }

    // S(p, E) in MeV^-4 for p in MeV/c, E in MeV: bilinear interpolation between
    // the bin centres; 0 outside [E_min, E_max) x [p_min, p_max) (and for NaN).
    // Between a grid edge and the first or last centre the interpolation is held
    // at that centre (the value at the nearest centre along that axis): S at
    // p -> 0 is finite, and a bin keeps its centre's value out to its edge.
    double value(double p, double E) const;

    // One line, "n_E x n_p grid, p p_min-p_max MeV/c, E E_min-E_max MeV,
    // normalised to N nucleons", e.g.
    // "40 x 80 grid, p 0-800 MeV/c, E 0-300 MeV, normalised to 6.0002 nucleons"
    // (edges to 6 significant digits, N to 5).
    std::string summary() const;

    // The grid format again, one pair a line, every number with 17 significant
    // digits: parse(write(x)) gives x's grid exactly.
    void write(std::ostream& out) const;

private:
    Grid grid_;
    std::string source_;
    double delta_p_ = 0, delta_E_ = 0, nucleons_ = 0;
};

// The global Fermi gas of R. A. Smith, E. J. Moniz, Nucl. Phys. B43 (1972) 605
// as a spectral function: the nucleons fill the sphere p < p_F uniformly and
// are all removed with the energy E_B,
//   S(p, E) = nucleons 3/(4 pi p_F^3) theta(p_F - p) delta(E - E_B).
// On a grid with E_min = p_min = 0 (n_E, n_p bins up to E_max, p_max): the delta
// is the one energy bin that holds E_B, its centre put at E_B (the other centres
// in the middle of their bins) and its value 1/Delta E; the step is on the
// momentum bins whose centres lie below p_F; the constant is scaled so that
// nucleons() is `nucleons` rather than the continuum's 3 nucleons/(4 pi p_F^3)
// per unit of momentum volume: exactly where a double value makes the sum
// meet it, otherwise to the nearest the sum can come (an ulp or two).
// p_F in MeV/c, E_B, E_max in MeV, p_max in MeV/c.
// std::invalid_argument unless 0 <= E_B < E_max, the first momentum centre
// Delta p/2 < p_F <= p_max, nucleons > 0 and the counts positive.
SpectralFunction global_gas_grid(double p_F, double E_B, double nucleons, int n_E, int n_p, double E_max, double p_max);

}  // namespace nucleus
