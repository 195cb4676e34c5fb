// Plots: a real PNG and SVG when gnuplot is installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "Config.h"
#include "Grid.h"
#include "Plot.h"
#include "Tables.h"

namespace qe_tables {
namespace {

// Returns at most the first n bytes of the file, and an empty string if it cannot be opened.
// Binary mode keeps the CR LF inside the PNG signature untranslated.
std::string head_of(const std::string& file, std::size_t n) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes(n, '\0');
    in.read(&bytes[0], static_cast<std::streamsize>(n));
    // A file shorter than n makes read() fail but still sets gcount(), so the padding zeros are
    // cut off here.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// The extension is matched without regard to case and taken after the last dot, so "dir.v2/A.SVG"
// gives svg. An unsupported extension and a name with no dot both give the empty string.
TEST(Plot, FormatFromExtension) {
    EXPECT_EQ(plot_format("a.png"), "png");
    EXPECT_EQ(plot_format("dir.v2/A.SVG"), "svg");
    EXPECT_EQ(plot_format("a.pdf"), "");
    EXPECT_EQ(plot_format("png"), "");
}

TEST(Plot, WritesPngAndSvgWithGnuplot) {
    if (find_program("gnuplot").empty()) GTEST_SKIP() << "gnuplot is not installed";
    SigmaRequest request;
    request.models = {ModelConfig{}};
    request.methods = {Method::adaptive};
    request.points = 6;
    Table sigma = build_sigma_table(request).table;
    // A legend with a quote and gnuplot markup characters must not break
    // the script.
    sigma.columns[1].legend = "it's m_A^2 {x}";
    sigma.columns[1].literal_legend = true;
    // The name of a measurement also reaches the script, here with quotes, a comma and an
    // underscore.
    sigma.data.push_back({"Lab 'A', 2005 (n_e)", {1.0, 10.0}, {0.9, 0.95}, {0.05, 0.1}});
    const std::string png = ::testing::TempDir() + "qe_tables_sigma.png";
    // draw_plot returns its error message, so an empty string means success.
    EXPECT_EQ(draw_plot(sigma, png), "");
    EXPECT_EQ(head_of(png, 8), std::string("\x89PNG\r\n\x1a\n", 8));

    const Table ff = build_ff_table(ModelConfig{}, make_grid(0.0, 3.0, 7, Spacing::linear));
    const std::string svg = ::testing::TempDir() + "qe_tables_ff.svg";
    EXPECT_EQ(draw_plot(ff, svg), "");
    // The tag is searched for within the first 400 bytes, because an XML declaration may come
    // before it.
    EXPECT_NE(head_of(svg, 400).find("<svg"), std::string::npos);
    std::remove(png.c_str());
    std::remove(svg.c_str());
}

// A band column is drawn as a shaded area under its curve, not as a curve.
TEST(Plot, BandsAreShaded) {
    if (find_program("gnuplot").empty()) GTEST_SKIP() << "gnuplot is not installed";
    ModelConfig config;
    config.axial = "zexp_hydrogen";
    SigmaRequest request;
    request.models = {config};
    request.methods = {Method::adaptive, Method::midpoint};
    request.points = 5;
    request.band = true;
    for (const Table& table :
         {build_sigma_table(request).table,
          build_ff_table(config, make_grid(0.0, 3.0, 7, Spacing::linear), Spacing::linear, true)}) {
        // Both tables use the same file name; removing the file at the end of each pass keeps the
        // second table from being judged on the first one's plot.
        const std::string svg = ::testing::TempDir() + "qe_tables_band.svg";
        EXPECT_EQ(draw_plot(table, svg), "");
        std::ifstream in(svg);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_NE(text.str().find("fill-opacity"), std::string::npos) << table.title;
        EXPECT_EQ(text.str().find("_err"), std::string::npos) << table.title;  // no curve of its own
        std::remove(svg.c_str());
    }
}

TEST(Plot, UnwritableFileIsAMessage) {
    if (find_program("gnuplot").empty()) GTEST_SKIP() << "gnuplot is not installed";
    const Table ff = build_ff_table(ModelConfig{}, make_grid(0.0, 3.0, 3, Spacing::linear));
    const std::string message = draw_plot(ff, "/nonexistent/dir/ff.png");
    // Only the start of the message is fixed, so a reason may follow the file name.
    EXPECT_EQ(message.rfind("cannot draw /nonexistent/dir/ff.png", 0), 0u) << message;
}

}  // namespace
}  // namespace qe_tables
