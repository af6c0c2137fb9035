#pragma once

#include <map>
#include <string>
#include <vector>

namespace Veltra {

// Makes a product name from ':'-separated templates such as "%vendor%-%server%":
// the first template whose parameters all have values gives the name.
class ProductNameGenerator {
public:
    enum PartKind { LITERAL = 1, PARAMETER = 2 };

    struct Part {
        PartKind kind;
        std::string text;
        bool operator==(const Part& other) const {
            return kind == other.kind && text == other.text;
        }
    };
    using Template = std::vector<Part>;
    using TemplateList = std::vector<Template>;
    using Chain = std::vector<const ProductNameGenerator*>;

    static const char* const UNKNOWN_PRODUCT; // "UnknownProduct"

    ProductNameGenerator();
    virtual ~ProductNameGenerator();

    // Inserts or replaces a parameter.
    void setParameter(const std::string& name, const std::string& value);
    // Replaces the key's templates by the parsed text, unless it parses to none.
    void addTemplates(const std::string& key, const std::string& text);
    // Asked for a key or parameter this generator lacks; null (the default) for none.
    // A parent that would close a loop (this generator among its ancestors) is refused:
    // false, and the parent stays as it was.
    bool setParent(const ProductNameGenerator* parent);

    static TemplateList parseTemplateList(const std::string& text);
    static Template parseTemplate(const std::string& text);

    std::string generate(const std::string& key) const;
    std::string generateFrom(const std::string& key, Chain& chain) const;
    std::string lookupParameter(const std::string& name, Chain& chain) const;

private:
    bool fillTemplate(const Template& parts, Chain& chain, std::string& result) const;

    std::map<std::string, std::string> parameters_;
    std::map<std::string, TemplateList> templates_;
    const ProductNameGenerator* parent_ = nullptr;
};

} // namespace Veltra
