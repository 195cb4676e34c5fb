// Plot.h: a table drawn by gnuplot into a PNG or SVG file.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Engine.h"

namespace qe_tables {

// Path of an executable: name itself when it holds a '/', else the first
// match on PATH; empty when there is none.
std::string find_program(const std::string& name);

// A gnuplot double-quoted string, for text of several lines: backslash
// escapes, a line end written as \n.
std::string double_quoted(const std::string& text);

// "png" or "svg" from the file name's extension (any letter case), else
// empty.
std::string plot_format(const std::string& file);

// Checks the --plot target before anything is computed, so that a run of
// minutes does not end on a name that can never be written: throws
// UsageError for an empty name or one that does not end in .png or .svg,
// RunError for a folder that does not exist or is not writable, or a target
// that is a folder.
void check_plot_target(const std::string& file);

// Draws the table into file through a pipe to gnuplot (the program `gnuplot`
// names): curves for the columns after the first, error bars for the
// measurements.  Returns an empty string on success, else a one-line
// message.
std::string draw_plot(const Table& table, const std::string& file, const std::string& gnuplot = "gnuplot");

// The gnuplot script of draw_plot, drawing into output in format "png" or
// "svg".
std::string plot_script(const Table& table, const std::string& output, const std::string& format);

// Draws what a gnuplot script makes into file, the same way: the script is
// built by script_for_file(output path, "png" or "svg") and must set the
// terminal and the output itself.
std::string draw_script(const std::function<std::string(const std::string&, const std::string&)>& script_for_file,
                        const std::string& file, const std::string& gnuplot = "gnuplot");

// n colours "#rrggbb", all different: a palette that stays apart on white
// (Okabe and Ito's eight, then four more), then hues spread by the golden
// angle.  Every curve and every data set of a plot gets its own.
std::vector<std::string> distinct_colours(std::size_t n);

// gnuplot enhanced text that shows `text` as written: the markup characters
// _ ^ @ & ~ { } and the backslash escaped.
std::string enhanced_literal(const std::string& text);

// A number for a reader: `digits` significant digits, a minus sign (U+2212)
// rather than a hyphen.
std::string reader_number(double value, int digits = 6);

// The reaction of a configuration in gnuplot enhanced text: "ν_μ n → μ^- p",
// with its nuclear correction or Fermi gas ("... in a relativistic Fermi gas,
// per neutron").
std::string reaction_caption(const ModelConfig& config);

// The form factors in gnuplot enhanced text: vector parametrizations, the
// axial form factor (m_A of every model, comma separated), g_A, a g_P factor
// other than 1.
// m_A_text, when not empty, stands for "m_A = ... GeV" (a fit says "m_A fitted").
std::string form_factor_caption(const std::vector<ModelConfig>& models, const std::string& m_A_text = "");

// The nucleon model in gnuplot enhanced text: vector form factors, axial form
// factor (m_A of every model, comma separated), g_A, the coupling on G_F^2:
// "BBBA05, m_A = 1.05 GeV, g_A = −1.23, G_F^2|V_{ud}|^2 (|V_{ud}| = 0.97373)".
std::string model_caption(const std::vector<ModelConfig>& models, const std::string& m_A_text = "");

// The nucleus of the configuration's model with its parameters:
// "relativistic Fermi gas: p_F = 0.22 GeV, E_B = 0.034 GeV, κ = 1"; empty
// when the model has none (the free nucleon).
std::string gas_caption(const ModelConfig& config);

// The caption above a plot of these models (one per axial mass): the
// reaction, the nucleon model and, for a Fermi gas, its parameters, one line
// each, in gnuplot enhanced text.
std::vector<std::string> plot_caption(const std::vector<ModelConfig>& models);

// The script of `ratio --chi2 --plot`: one row per experiment (its name),
// chi^2/ndf of every parametrization on a log axis, the line chi^2/ndf = 1.
// experiments: the names of the table's rows 1, 2, ... (row number 0 is
// "all experiments").
std::string ratio_chi2_script(const Table& table, const std::vector<std::string>& experiments,
                              const std::string& output, const std::string& format);

}  // namespace qe_tables
