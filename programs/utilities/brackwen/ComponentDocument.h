#pragma once

#include "programs/utilities/brackwen/XmlEncoding.h"

#include <deque>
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
    ComponentDocument();
    ComponentDocument(const ComponentDocument&) = delete;
    ComponentDocument& operator=(const ComponentDocument&) = delete;

    // Reads the bytes of a file. False, with the line and the reason, when they
    // are not a well-formed document that can be written back well-formed.
    bool parse(const std::string& bytes, std::string& error);
    // The document as the bytes of a file in its own encoding.
    std::string print() const;

    tinyxml2::XMLDocument& tree() { return tree_; }
    const tinyxml2::XMLDocument& tree() const { return tree_; }
    // A new, unlinked text node of markup, written as it stands; the document keeps
    // the text, so the node holds no copy.
    tinyxml2::XMLText* newMarkup(std::string markup);
    // The document a node of its tree belongs to.
    static const ComponentDocument& of(const tinyxml2::XMLNode& node);
    static ComponentDocument& of(tinyxml2::XMLNode& node);

    // Whether the file puts its tags on lines of their own (read from the white
    // space before the first element inside the root element).
    bool hasLines() const;
    // The line break and indentation that put an element of that level (the root
    // element is level 0) on a line of its own as the file does.
    const std::string& indentation(int level) const;

private:
    bool parseTree(const std::string& text, std::string& error);
    void readLayout() const;

    std::deque<std::string> markup_;
    tinyxml2::XMLDocument tree_;
    // What print() writes, about: the bytes read and the markup added.
    std::size_t size_ = 0;
    XmlEncoding::Kind encoding_ = XmlEncoding::UTF8;
    bool byteOrderMark_ = false;
    std::vector<std::string> spacing_;
    // Read on first use; the indentation of each level, made once (a deque, so
    // that references handed out stay valid as deeper levels are added).
    mutable bool layoutRead_ = false;
    mutable bool lines_ = false;
    mutable std::string lineBreak_;
    mutable std::string unit_;
    mutable std::deque<std::string> indentations_;
};

} // namespace Veltra
