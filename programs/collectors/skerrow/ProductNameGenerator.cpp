/*
 * Builds a name for a key from templates that are parsed when added and filled from named
 * parameters when asked. Generators can be linked by parent: a key that one lacks goes up to its
 * parent, and the chain remembers who passed it on. The first template that can be filled gives
 * the name, and UNKNOWN_PRODUCT is the answer when none can.
 */
#include "ProductNameGenerator.h"

#include "shared/library/common/StringUtils.h"

#include <algorithm>

namespace Veltra {

const char* const ProductNameGenerator::UNKNOWN_PRODUCT = "UnknownProduct";

ProductNameGenerator::ProductNameGenerator() = default;

ProductNameGenerator::~ProductNameGenerator() = default;

void ProductNameGenerator::setParameter(const std::string& name, const std::string& value) {
    parameters_[name] = value;
}

void ProductNameGenerator::addTemplates(const std::string& key, const std::string& text) {
    TemplateList parsed = parseTemplateList(text);
    if (!parsed.empty()) {
        templates_[key] = std::move(parsed);
    }
}

bool ProductNameGenerator::setParent(const ProductNameGenerator* parent) {
    // The walk starts at parent itself, so a generator cannot be its own parent either. It ends
    // because each link accepted earlier left the ancestors free of loops; generateFrom() relies
    // on that too. The parent is not owned and must outlive this generator.
    for (const ProductNameGenerator* up = parent; up != nullptr; up = up->parent_) {
        if (up == this) {
            return false;
        }
    }
    parent_ = parent;
    return true;
}

ProductNameGenerator::TemplateList
ProductNameGenerator::parseTemplateList(const std::string& text) {
    std::vector<std::string> pieces;
    StringUtils::split(text, ':', pieces);
    TemplateList list;
    for (const std::string& piece : pieces) {
        list.push_back(parseTemplate(piece));
    }
    return list;
}

ProductNameGenerator::Template ProductNameGenerator::parseTemplate(const std::string& text) {
    Template parts;
    bool inParameter = false;
    std::string current;
    for (char c : text) {
        if (c != '%') {
            current += c;
            continue;
        }
        // Each '%' ends one part and switches sides: "%vendor%-%server%" gives PARAMETER vendor,
        // LITERAL "-", PARAMETER server.
        if (inParameter) {
            parts.push_back(Part{PARAMETER, current});
        } else if (!current.empty()) {
            parts.push_back(Part{LITERAL, current});
        }
        inParameter = !inParameter;
        current.clear();
    }
    if (!current.empty()) {
        // An unclosed parameter stays literal text with its '%'.
        parts.push_back(Part{LITERAL, inParameter ? "%" + current : current});
    }
    return parts;
}

std::string ProductNameGenerator::generate(const std::string& key) const {
    Chain chain;
    return generateFrom(key, chain);
}

std::string ProductNameGenerator::generateFrom(const std::string& key, Chain& chain) const {
    auto found = templates_.find(key);
    if (found == templates_.end()) {
        if (parent_ == nullptr) {
            return UNKNOWN_PRODUCT;
        }
        chain.push_back(this);
        return parent_->generateFrom(key, chain);
    }
    for (const Template& parts : found->second) {
        std::string result;
        if (fillTemplate(parts, chain, result) && !result.empty()) {
            std::replace(result.begin(), result.end(), ':', '_');
            return result;
        }
    }
    // The key is known here but no template could be filled, so the parent starts afresh, without
    // this generator's parameters.
    return parent_ != nullptr ? parent_->generate(key) : UNKNOWN_PRODUCT;
}

std::string ProductNameGenerator::lookupParameter(const std::string& name, Chain& chain) const {
    auto found = parameters_.find(name);
    if (found != parameters_.end()) {
        return found->second;
    }
    // A generator takes itself off the front before passing the question on, so the chain shrinks
    // and the recursion ends.
    if (!chain.empty() && chain.front() == this) {
        chain.erase(chain.begin());
    }
    if (chain.empty()) {
        return std::string();
    }
    return chain.front()->lookupParameter(name, chain);
}

bool ProductNameGenerator::fillTemplate(const Template& parts, Chain& chain,
                                        std::string& result) const {
    for (const Part& part : parts) {
        if (part.kind == LITERAL) {
            result += part.text;
            continue;
        }
        // Each look-up walks its own copy: asking one parameter must not shorten the
        // chain for the next.
        Chain lookupChain = chain;
        std::string value = lookupParameter(part.text, lookupChain);
        // A missing parameter and an empty one count the same: the whole template is given up.
        if (value.empty()) {
            return false;
        }
        result += value;
    }
    return true;
}

} // namespace Veltra
