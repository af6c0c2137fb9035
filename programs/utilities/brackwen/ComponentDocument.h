#pragma once

#include "programs/utilities/brackwen/XmlEncoding.h"

#include <string>
#include <vector>

#include <tinyxml2.h>

namespace Veltra {

// One component XML file: its object tree, and what the tree does not hold but a
// faithful write needs: the encoding, a byte-order mark, and the white space
// outside the root element. Text between tags, white space only included, stays
// in the tree, so a file is written back as it was read apart from the changes.
class ComponentDocument {
public:
    ComponentDocument() = default;
    ComponentDocument(const ComponentDocument&) = delete;
    ComponentDocument& operator=(const ComponentDocument&) = delete;

    // Reads the bytes of a file. False, with the line and the reason, when they
    // are not a well-formed document that can be written back well-formed.
    bool parse(const std::string& bytes, std::string& error);
    // The document as the bytes of a file in its own encoding.
    std::string print() const;

    tinyxml2::XMLDocument& tree() { return tree_; }
    const tinyxml2::XMLDocument& tree() const { return tree_; }

private:
    bool parseTree(const std::string& text, std::string& error);

    tinyxml2::XMLDocument tree_;
    XmlEncoding::Kind encoding_ = XmlEncoding::UTF8;
    bool byteOrderMark_ = false;
    std::vector<std::string> spacing_;
};

} // namespace Veltra
