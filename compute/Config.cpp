/*
 * Checks a model configuration's name fields against their vocabularies and turns a list of
 * configurations into descriptive lines through spec::describe.
 */
#include "qekit/compute/Config.h"

namespace compute {

std::string ModelConfig::check() const {
    const std::pair<const Vocabulary*, const std::string*> fields[] = {
        {&nuclear_names(), &nuclear}, {&gep_names(), &gep}, {&gen_names(), &gen},
        {&gmp_names(), &gmp},         {&gmn_names(), &gmn}, {&axial_names(), &axial}};
    // The option of each of these fields is its keyword after "--".
    for (const auto& field : fields) {
        // The first bad name in array order ends the check, so one message names one option.
        const std::string message = check_name(*field.first, *field.second);
        if (!message.empty()) return "--" + std::string(keyword_of(field.first->field)) + ": " + message;
    }
    // Empty means that all six names passed.
    return {};
}

std::vector<std::string> describe(const std::vector<ModelConfig>& models) {
    return spec::describe(std::vector<spec::Model>(models.begin(), models.end()));
}

}  // namespace compute
