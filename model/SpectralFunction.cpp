// SpectralFunction.cpp: the spectral-function grid (SpectralFunction.h): its
// checks, shared by the reader and the constructor, the reader with the line of
// every problem, the interpolation, the writer and the global Fermi gas on a
// grid.  MeV, MeV/c, S in MeV^-4.
#include "qekit/model/SpectralFunction.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace nucleus {

namespace {

constexpr double pi = 3.14159265358979323846;
// The energies of every block must agree with the first block's to this
// fraction of Delta E: text printed from the same doubles agrees exactly, a
// shifted energy grid differs by a sizeable fraction of a bin.
constexpr double energy_agreement = 1e-6;

std::string num(double x, int digits = 10) {
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s.precision(digits);
    s << x;
    return s.str();
}

// A word as read, quoted, cut short and with control bytes replaced, so that
// a message stays one printable line.
std::string shown(const std::string& word) {
    std::string s = word.size() > 40 ? word.substr(0, 40) + "..." : word;
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) c = '?';
    return "'" + s + "'";
}

// One axis of n uniform bins from min to max: bin i is [lower(i), upper(i)),
// the last one ending at max itself.
struct Axis {
    double min, max;
    int n;
    double delta() const { return (max - min) / n; }
    double lower(int i) const { return i == 0 ? min : min + i * delta(); }
    double upper(int i) const { return i + 1 == n ? max : min + (i + 1) * delta(); }
};

// What an axis is called in the messages.
struct AxisNames {
    const char* count;   // "n_E"
    const char* min;     // "E_min"
    const char* max;     // "E_max"
    const char* centre;  // "energy", "momentum"
    const char* symbol;  // "E", "p"
    const char* unit;    // "MeV", "MeV/c"
};
constexpr AxisNames energy_names{"n_E", "E_min", "E_max", "energy", "E", "MeV"};
constexpr AxisNames momentum_names{"n_p", "p_min", "p_max", "momentum", "p", "MeV/c"};

std::string with_unit(double x, const AxisNames& a) { return num(x) + " " + a.unit; }

// The checks, each returning the problem ("" when there is none).

std::string count_problem(int n, const AxisNames& a) {
    if (n > 0) return "";
    return std::string(a.count) + " = " + std::to_string(n) + " is not a positive number of bins";
}

// The lower edge alone: finite, and for the momentum, a magnitude, not negative.
std::string min_problem(double min, const AxisNames& a, bool magnitude) {
    if (!std::isfinite(min)) return std::string(a.min) + " = " + num(min) + " is not finite";
    if (magnitude && min < 0.0)
        return std::string(a.min) + " = " + with_unit(min, a) + " is negative (" + a.symbol + " is a magnitude)";
    return "";
}

// The upper edge against the lower, and the bin width they make.
std::string max_problem(const Axis& x, const AxisNames& a) {
    if (!std::isfinite(x.max)) return std::string(a.max) + " = " + num(x.max) + " is not finite";
    if (!(x.max > x.min))
        return std::string(a.max) + " = " + with_unit(x.max, a) + " is not above " + a.min + " = " +
               with_unit(x.min, a);
    const double d = x.delta();
    if (!std::isfinite(d) || !(d > 0.0))
        return std::string("the bin width (") + a.max + " - " + a.min + ")/" + a.count + " = " + num(d) + " " + a.unit +
               " is not a positive finite number";
    return "";
}

// Centre i (from 0) of an axis, after centre i - 1 (`previous`).  The
// message is made only for a problem: the checks run over every number.
std::string centre_problem(const Axis& x, int i, double c, double previous, const AxisNames& a) {
    const bool finite = std::isfinite(c), rising = i == 0 || c > previous;
    if (finite && rising && c >= x.lower(i) && c < x.upper(i)) return "";
    const std::string which =
        std::string(a.centre) + " centre " + std::to_string(i + 1) + ", " + a.symbol + " = " + num(c) + " " + a.unit;
    if (!finite) return which + ", is not finite";
    if (!rising) return which + ", does not follow " + with_unit(previous, a) + " upwards";
    return which + ", is outside its bin [" + num(x.lower(i)) + ", " + num(x.upper(i)) + ") " + a.unit;
}

std::string value_problem(double s, double p, double E) {
    if (std::isfinite(s) && s >= 0.0) return "";
    const std::string which = "S = " + num(s) + " MeV^-4 at p = " + num(p) + " MeV/c, E = " + num(E) + " MeV";
    return which + (std::isfinite(s) ? " is negative" : " is not finite");
}

// sum_p sum_E 4 pi p^2 Delta p Delta E S (Benhar et al. 1994: int d^3p dE S).
double nucleon_sum(const SpectralFunction::Grid& g) {
    const double dp = Axis{g.p_min, g.p_max, g.n_p}.delta();
    const double dE = Axis{g.E_min, g.E_max, g.n_E}.delta();
    double total = 0.0;
    for (int ip = 0; ip < g.n_p; ++ip) {
        double row = 0.0;
        for (int iE = 0; iE < g.n_E; ++iE) row += g.S[static_cast<std::size_t>(ip) * g.n_E + iE];
        total += 4.0 * pi * g.p[ip] * g.p[ip] * dp * dE * row;
    }
    return total;
}

// What the grid as a whole must be once every number is in place.
std::string total_problem(const SpectralFunction::Grid& g) {
    if (std::all_of(g.S.begin(), g.S.end(), [](double s) { return s == 0.0; }))
        return "every S of the " + std::to_string(g.n_E) + " x " + std::to_string(g.n_p) + " grid is zero";
    const double n = nucleon_sum(g);
    if (!std::isfinite(n) || !(n > 0.0))
        return "the grid integrates to " + num(n) + " nucleons, not a positive finite number";
    return "";
}

// Every check of a grid, in the order the reader makes them.
std::string grid_problem(const SpectralFunction::Grid& g) {
    std::string p;
    if (!(p = count_problem(g.n_E, energy_names)).empty() || !(p = count_problem(g.n_p, momentum_names)).empty())
        return p;
    const Axis E{g.E_min, g.E_max, g.n_E}, P{g.p_min, g.p_max, g.n_p};
    if (!(p = min_problem(g.E_min, energy_names, false)).empty() ||
        !(p = min_problem(g.p_min, momentum_names, true)).empty() || !(p = max_problem(E, energy_names)).empty() ||
        !(p = max_problem(P, momentum_names)).empty())
        return p;
    const std::size_t n_E = static_cast<std::size_t>(g.n_E), n_p = static_cast<std::size_t>(g.n_p);
    if (g.E.size() != n_E || g.p.size() != n_p || g.S.size() != n_E * n_p)
        return "a " + std::to_string(n_E) + " x " + std::to_string(n_p) + " grid needs " + std::to_string(n_E) +
               " energies, " + std::to_string(n_p) + " momenta and " + std::to_string(n_E * n_p) +
               " values of S, found " + std::to_string(g.E.size()) + ", " + std::to_string(g.p.size()) + " and " +
               std::to_string(g.S.size());
    for (int i = 0; i < g.n_E; ++i)
        if (!(p = centre_problem(E, i, g.E[i], i > 0 ? g.E[i - 1] : 0.0, energy_names)).empty()) return p;
    for (int i = 0; i < g.n_p; ++i)
        if (!(p = centre_problem(P, i, g.p[i], i > 0 ? g.p[i - 1] : 0.0, momentum_names)).empty()) return p;
    for (std::size_t k = 0; k < g.S.size(); ++k)
        if (!(p = value_problem(g.S[k], g.p[k / n_E], g.E[k % n_E])).empty()) return p;
    return total_problem(g);
}

[[noreturn]] void fail(const std::string& name, int line, const std::string& problem) {
    throw std::runtime_error(name + ":" + std::to_string(std::max(line, 1)) + ": " + problem);
}

// The words of a text one at a time, with the line each came from.
class Words {
public:
    Words(std::istream& in, const std::string& name) : in_(in), name_(name) {}

    // The next word, or false at the end of the text.
    bool next(std::string& word) {
        while (!(words_ >> word)) {
            if (!std::getline(in_, text_)) {
                if (in_.bad()) throw std::runtime_error(name_ + ": read error");
                return false;
            }
            ++line_;
            // A UTF-8 byte-order mark, as some editors write, is skipped.
            if (line_ == 1 && text_.compare(0, 3, "\xEF\xBB\xBF") == 0) text_.erase(0, 3);
            words_.clear();
            words_.str(text_);
        }
        return true;
    }
    // The line of the last word read; at the end of the text, the last line.
    int line() const { return line_; }
    const std::string& name() const { return name_; }

    // The next word, or a message that `what` was expected and the text ended.
    std::string expect(const std::string& what) {
        std::string word;
        if (!next(word)) fail(name_, line_, "expected " + what + ", found the end of the file");
        return word;
    }

private:
    std::istream& in_;
    const std::string& name_;
    std::string text_;
    std::istringstream words_;
    int line_ = 0;
};

// A count: a positive decimal integer.
int read_count(Words& w, const std::string& word, const AxisNames& a, const std::string& what) {
    const std::string digits = word[0] == '+' ? word.substr(1) : word;
    const bool integer = !digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos;
    const std::size_t first = digits.find_first_not_of('0');
    const std::string significant = first == std::string::npos ? "0" : digits.substr(first);
    if (!integer || significant == "0" || significant.size() > 10 ||
        std::strtoll(significant.c_str(), nullptr, 10) > INT_MAX)
        fail(w.name(), w.line(),
             what + " " + a.count + " must be a positive integer of at most " + std::to_string(INT_MAX) + ", found " +
                 shown(word));
    return static_cast<int>(std::strtoll(significant.c_str(), nullptr, 10));
}

// A decimal number: digits with an optional sign, decimal point and exponent
// (e, E or Fortran's D).  strtod alone would also take hexadecimal, "inf" and
// "nan", and would stop at a NUL byte inside the word.  A number too small for
// a double is read as the nearest one, possibly 0 (S so small is no nucleon).
// `what()` says what was expected; it is called only for a message.
template <class What>
double read_number(Words& w, const What& what) {
    std::string word;
    if (!w.next(word)) fail(w.name(), w.line(), "expected " + what() + ", found the end of the file");
    const auto refuse = [&](const char* why) {
        fail(w.name(), w.line(), "expected " + what() + ", found " + shown(word) + ", " + why);
    };
    if (word.find_first_not_of("0123456789+-.eEdD") != std::string::npos ||
        word.find_first_of("0123456789") == std::string::npos) {
        std::string bare = word.substr(std::min(word.find_first_not_of("+-"), word.size()));
        for (char& c : bare) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        refuse(bare == "inf" || bare == "infinity" || bare.rfind("nan", 0) == 0 ? "not a finite number"
                                                                                : "not a number");
    }
    for (char& c : word)
        if (c == 'd' || c == 'D') c = 'e';
    char* end = nullptr;
    const double x = std::strtod(word.c_str(), &end);
    if (end != word.c_str() + word.size()) refuse("not a number");
    if (!std::isfinite(x)) refuse("not a finite number");
    return x;
}

// What a header number is, for read_number.
struct Named {
    const char* text;
    std::string operator()() const { return text; }
};

// Fails at the current line when `problem` is not empty.
void check(const Words& w, const std::string& problem) {
    if (!problem.empty()) fail(w.name(), w.line(), problem);
}

// The n_p blocks: each block's momentum, then n_E pairs of energy and S.
void read_blocks(Words& w, SpectralFunction::Grid& g) {
    const Axis E{g.E_min, g.E_max, g.n_E}, P{g.p_min, g.p_max, g.n_p};
    const double tolerance = energy_agreement * E.delta();
    const auto block = [&](int ip) { return "block " + std::to_string(ip + 1) + " of " + std::to_string(g.n_p); };
    const auto pair = [&](int ip, int iE) {
        return "pair " + std::to_string(iE + 1) + " of " + std::to_string(g.n_E) + " in block " +
               std::to_string(ip + 1);
    };
    for (int ip = 0; ip < g.n_p; ++ip) {
        const double p = read_number(w, [&] { return "the momentum of " + block(ip) + " (MeV/c)"; });
        check(w, centre_problem(P, ip, p, ip > 0 ? g.p.back() : 0.0, momentum_names));
        g.p.push_back(p);
        for (int iE = 0; iE < g.n_E; ++iE) {
            const double e = read_number(w, [&] { return "the energy of " + pair(ip, iE) + " (MeV)"; });
            if (ip == 0) {
                check(w, centre_problem(E, iE, e, iE > 0 ? g.E.back() : 0.0, energy_names));
                g.E.push_back(e);
            } else if (!(std::fabs(e - g.E[iE]) <= tolerance)) {
                fail(w.name(), w.line(),
                     "the energy of " + pair(ip, iE) + ", E = " + num(e) + " MeV, differs from " + num(g.E[iE]) +
                         " MeV, that of pair " + std::to_string(iE + 1) + " in block 1");
            }
            const double s = read_number(w, [&] { return "S of " + pair(ip, iE) + " (MeV^-4)"; });
            check(w, value_problem(s, p, g.E[iE]));
            g.S.push_back(s);
        }
    }
}

// Of the bin centres c (increasing), the centre i below x and x's fraction t
// of the way to centre i + 1, x held within [c_0, c_last].
std::pair<std::size_t, double> cell(const std::vector<double>& c, double x) {
    if (c.size() == 1) return {0, 0.0};
    x = std::min(std::max(x, c.front()), c.back());
    const std::size_t above = static_cast<std::size_t>(std::upper_bound(c.begin(), c.end(), x) - c.begin());
    const std::size_t i = std::min(above == 0 ? 0 : above - 1, c.size() - 2);
    return {i, (x - c[i]) / (c[i + 1] - c[i])};
}

}  // namespace

SpectralFunction::SpectralFunction(Grid grid, std::string source) : grid_(std::move(grid)), source_(std::move(source)) {
    const std::string problem = grid_problem(grid_);
    if (!problem.empty()) throw std::invalid_argument(source_ + ": " + problem);
    delta_p_ = Axis{grid_.p_min, grid_.p_max, grid_.n_p}.delta();
    delta_E_ = Axis{grid_.E_min, grid_.E_max, grid_.n_E}.delta();
    nucleons_ = nucleon_sum(grid_);
}

SpectralFunction SpectralFunction::parse(std::istream& in, const std::string& name) {
    Words w(in, name);
    std::string word;
    if (!w.next(word)) fail(name, 1, "empty file; expected the counts n_E n_p");
    Grid g;
    g.n_E = read_count(w, word, energy_names, "the number of energy bins");
    g.n_p = read_count(w, w.expect("the number of momentum bins n_p"), momentum_names, "the number of momentum bins");
    g.E_min = read_number(w, Named{"E_min, the lower energy edge (MeV)"});
    check(w, min_problem(g.E_min, energy_names, false));
    g.p_min = read_number(w, Named{"p_min, the lower momentum edge (MeV/c)"});
    check(w, min_problem(g.p_min, momentum_names, true));
    g.E_max = read_number(w, Named{"E_max, the upper energy edge (MeV)"});
    check(w, max_problem(Axis{g.E_min, g.E_max, g.n_E}, energy_names));
    g.p_max = read_number(w, Named{"p_max, the upper momentum edge (MeV/c)"});
    check(w, max_problem(Axis{g.p_min, g.p_max, g.n_p}, momentum_names));
    read_blocks(w, g);
    const int last = w.line();
    if (w.next(word))
        fail(name, w.line(),
             "trailing text " + shown(word) + " after the last of the " + std::to_string(g.n_p) +
                 " blocks (too many numbers for a " + std::to_string(g.n_E) + " x " + std::to_string(g.n_p) +
                 " grid?)");
    // Every number has passed; what is left is the grid as a whole.
    const std::string problem = grid_problem(g);
    if (!problem.empty()) fail(name, last, problem);
    return SpectralFunction(std::move(g), name);
}

SpectralFunction SpectralFunction::read(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error(path + ": cannot be opened");
    return parse(in, path);
}

double SpectralFunction::value(double p, double E) const {
    const Grid& g = grid_;
    if (!(p >= g.p_min && p < g.p_max && E >= g.E_min && E < g.E_max)) return 0.0;
    // Plain variables, not structured bindings: C++17 lambdas cannot capture those.
    const std::pair<std::size_t, double> cp = cell(g.p, p), cE = cell(g.E, E);
    const std::size_t ip = cp.first, iE = cE.first;
    const double tp = cp.second, tE = cE.second;
    const std::size_t n = static_cast<std::size_t>(g.n_E);
    const std::size_t ip1 = std::min(ip + 1, g.p.size() - 1), iE1 = std::min(iE + 1, n - 1);
    // (1 - t) a + t b rather than a + t (b - a): exactly a at t = 0 and b at t = 1.
    const auto along_E = [&](std::size_t i) { return (1.0 - tE) * g.S[i * n + iE] + tE * g.S[i * n + iE1]; };
    return (1.0 - tp) * along_E(ip) + tp * along_E(ip1);
}

std::string SpectralFunction::summary() const {
    const Grid& g = grid_;
    const auto edge = [](double x) { return num(x + 0.0, 6); };  // + 0.0: an edge of -0 shown as 0
    return std::to_string(g.n_E) + " x " + std::to_string(g.n_p) + " grid, p " + edge(g.p_min) + "-" + edge(g.p_max) +
           " MeV/c, E " + edge(g.E_min) + "-" + edge(g.E_max) + " MeV, normalised to " + num(nucleons_, 5) +
           " nucleons";
}

void SpectralFunction::write(std::ostream& out) const {
    const Grid& g = grid_;
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s.precision(17);
    s << g.n_E << ' ' << g.n_p << '\n' << g.E_min << ' ' << g.p_min << '\n' << g.E_max << ' ' << g.p_max << '\n';
    for (int ip = 0; ip < g.n_p; ++ip) {
        s << g.p[ip] << '\n';
        for (int iE = 0; iE < g.n_E; ++iE)
            s << g.E[iE] << ' ' << g.S[static_cast<std::size_t>(ip) * g.n_E + iE] << '\n';
    }
    out << s.str();
}

SpectralFunction global_gas_grid(double p_F, double E_B, double nucleons, int n_E, int n_p, double E_max,
                                 double p_max) {
    const auto refuse = [](const std::string& problem) {
        throw std::invalid_argument("global Fermi gas grid: " + problem);
    };
    if (!(n_E > 0) || !(n_p > 0)) refuse("the numbers of bins n_E and n_p must be positive");
    if (!std::isfinite(E_max) || !(E_max > 0.0)) refuse("E_max = " + num(E_max) + " MeV is not positive");
    if (!std::isfinite(p_max) || !(p_max > 0.0)) refuse("p_max = " + num(p_max) + " MeV/c is not positive");
    if (!std::isfinite(nucleons) || !(nucleons > 0.0))
        refuse("the number of nucleons " + num(nucleons) + " is not positive");
    if (!(E_B >= 0.0 && E_B < E_max))
        refuse("the binding energy E_B = " + num(E_B) + " MeV is not in [0, E_max = " + num(E_max) + " MeV)");
    const Axis E{0.0, E_max, n_E}, P{0.0, p_max, n_p};
    for (const std::string& problem : {max_problem(E, energy_names), max_problem(P, momentum_names)})
        if (!problem.empty()) refuse(problem);
    SpectralFunction::Grid g;
    g.n_E = n_E, g.n_p = n_p, g.E_max = E_max, g.p_max = p_max;
    for (int i = 0; i < n_p; ++i) g.p.push_back((i + 0.5) * P.delta());
    for (int i = 0; i < n_E; ++i) g.E.push_back((i + 0.5) * E.delta());
    if (!(p_F > g.p[0] && p_F <= p_max))
        refuse("the Fermi momentum p_F = " + num(p_F) + " MeV/c is not in (" + num(g.p[0]) +
               " MeV/c, the first momentum centre, p_max = " + num(p_max) + " MeV/c]");
    // The energy bin that holds E_B (from E_B / Delta E, moved by one where
    // rounding put it beside), its centre at E_B.
    int j = static_cast<int>(std::min(E_B / E.delta(), n_E - 1.0));
    if (j + 1 < n_E && E_B >= E.lower(j + 1)) ++j;
    if (j > 0 && E_B < E.lower(j)) --j;
    g.E[j] = E_B;
    // The momentum bins below p_F hold the same value, so that
    // sum 4 pi p^2 Delta p Delta E S = nucleons.
    double shell_sum = 0.0;
    int below = 0;
    for (; below < n_p && g.p[below] < p_F; ++below) shell_sum += 4.0 * pi * g.p[below] * g.p[below] * P.delta();
    g.S.assign(static_cast<std::size_t>(n_E) * n_p, 0.0);
    const auto sum_at = [&](double value) {
        for (int i = 0; i < below; ++i) g.S[static_cast<std::size_t>(i) * n_E + j] = value;
        return nucleon_sum(g);
    };
    // nucleons() sums in its own order, which rounds differently; it does not
    // decrease as the value grows, so the value is stepped by units in the
    // last place towards the one that sums to `nucleons` exactly, and where
    // the sum jumps across it, the closer of the two is kept.
    double s = nucleons / shell_sum / E.delta();
    double sum = sum_at(s);
    const double toward = sum < nucleons ? HUGE_VAL : 0.0;
    for (int step = 0; step < 64 && sum != nucleons; ++step) {
        const double t = std::nextafter(s, toward), u = sum_at(t);
        if ((u > nucleons) != (sum > nucleons) && u != nucleons) {
            if (std::fabs(u - nucleons) < std::fabs(sum - nucleons)) s = t;
            break;
        }
        s = t, sum = u;
    }
    sum_at(s);
    return SpectralFunction(std::move(g), "global Fermi gas, p_F = " + num(p_F) + " MeV/c, E_B = " + num(E_B) +
                                              " MeV, " + num(nucleons) + " nucleons");
}

}  // namespace nucleus
