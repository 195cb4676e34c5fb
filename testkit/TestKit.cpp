// testkit: evaluates the CCQE model at one kinematic point and writes every
// quantity of the model on its own labelled line.
//
// Input (standard input): the neutrino energy e_nu in GeV, then q2 in GeV^2
// (negative for space-like transfer); a value that is missing or cannot be
// read keeps its default.  Output: the report on standard output.  The exit
// status is 1 after a complete report, 2 when standard output could not be
// written (a full disk, a closed pipe): the report is then incomplete.
#include <iostream>
#include <istream>

#include "qekit/model/Kit.h"

namespace {

enum class Read { value, nothing, not_a_number };

// Reads one double into value only when the read succeeds (operator>> would
// store 0 on a failed parse).  Reports whether a value was read, the input
// had ended, or the next item is not a number.
Read read_value(std::istream& in, double& value) {
    in >> std::ws;
    if (in.peek() == std::istream::traits_type::eof()) return Read::nothing;
    double read;
    if (!(in >> read)) return Read::not_a_number;
    value = read;
    return Read::value;
}

// One report line: the label, the value, a line end with a flush.  The value
// is computed by the caller before anything of the line is written.
void line(const char* label, double value) { std::cout << label << value << std::endl; }

}  // namespace

int main() {
    Elastic elas("SinghD", "Olsson", "zero", "Olsson", "Olsson", 1.05, -1.23, 0.0, 1.0);
    double e_nu = 0.111602416;  // GeV
    double q2 = -0.010034;      // GeV^2

    std::cout << " neutrino energy, q**2" << std::endl;
    // A value that cannot be read keeps its default; after a failed first
    // read the second is not attempted.  Standard output is the same either
    // way, a non-number gets one warning line on standard error.
    std::cerr.precision(10);
    const Read e_nu_read = read_value(std::cin, e_nu);
    if (e_nu_read == Read::not_a_number)
        std::cerr << "testkit: the neutrino energy on standard input is not a number; keeping e_nu = " << e_nu
                  << " and q2 = " << q2 << std::endl;
    if (e_nu_read == Read::value && read_value(std::cin, q2) == Read::not_a_number)
        std::cerr << "testkit: q**2 on standard input is not a number; keeping q2 = " << q2 << std::endl;

    std::cout << " form factors GEP GEN GMP GMN " << std::endl;
    line("dipole= ", elas.dipole(q2));
    line("G_E_p= ", elas.G_E_p(q2));
    line("G_E_n= ", elas.G_E_n(q2));
    line("G_M_p= ", elas.G_M_p(q2));
    line("G_M_n= ", elas.G_M_n(q2));

    line("F_A= ", elas.F_A(q2));
    line("F_P= ", elas.F_P(q2));
    line("A= ", elas.A(q2));
    line("B= ", elas.B(q2));
    line("C= ", elas.C(q2));
    line(" SinghD = ", elas.SinghD(q2));
    line(" FermiGasGatto = ", elas.FermiGasGatto(q2));
    line(" dsigma/dq2 = ", elas.dsigma_dq2(q2, -1, e_nu));

    const double q2max = elas.q2_max(e_nu);
    const double q2min = elas.q2_min(e_nu);
    std::cout << "q2_min = " << q2min << ", q2_max = " << q2max << std::endl;

    line(" sigma = ", elas.sigma(-1, e_nu));
    line(" sigma = ", elas.sigma_old(-1, e_nu));
    // Every line was flushed as it was written; a failed write leaves the
    // stream in its failed state.
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "testkit: cannot write the report to standard output" << std::endl;
        return 2;
    }
    return 1;
}
