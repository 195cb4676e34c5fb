/*
 * Holds the built-in presets in one constant list, looked up by exact name.
 */
#include "qekit/fields/Preset.h"

namespace fields {

const std::vector<Preset>& presets() {
    // The first entry is what default_preset returns, so the order matters; the list is constant,
    // so pointers from find_preset stay valid.
    static const std::vector<Preset> all{modern_preset, original_preset};
    return all;
}

const Preset* find_preset(const std::string& name) {
    for (const Preset& p : presets())
        if (name == p.name) return &p;
    return nullptr;
}

const Preset& default_preset() { return presets().front(); }

std::string preset_names() {
    std::string names;
    for (const Preset& p : presets()) names += (names.empty() ? "" : ", ") + std::string(p.name);
    return names;
}

// An empty result lets resolve fall back on the preset's own g_A.
std::optional<double> zexp_preset_g_A(const std::string& axial) {
    // Meyer et al. 2016 and MINERvA 2023 completed their coefficients with
    // g_A = -1.2723; the 2025-2026 fits with |F_A(0)| = 1.2754.
    if (axial == "zexp_deuterium" || axial == "zexp_hydrogen") return zexp_fit_g_A;
    if (axial == "zexp_lattice2026" || axial == "zexp_hydrogen2025") return zexp_2025_g_A;
    return std::nullopt;
}

}  // namespace fields
