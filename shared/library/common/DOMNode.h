#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Veltra {

// One configuration entry: name, type and value, with its children in file
// order. Children are looked up by name through an index of the first child
// of each name, so trees with thousands of entries stay fast.
class DOMNode {
public:
    explicit DOMNode(const std::string& name);
    ~DOMNode();
    DOMNode(const DOMNode&) = delete;
    DOMNode& operator=(const DOMNode&) = delete;

    const std::string& getName() const { return name_; }
    const std::string& getType() const { return type_; }
    const std::string& getValue() const { return value_; }
    void setType(const std::string& type) { type_ = type; }
    void setValue(const std::string& value) { value_ = value; }

    // Appends at the end of the children and returns the child.
    DOMNode& appendChild(std::unique_ptr<DOMNode> child);
    // The first child of that name; null when there is none.
    const DOMNode* findChild(const std::string& name) const;
    const std::vector<std::unique_ptr<DOMNode>>& getChildren() const { return children_; }

private:
    std::string name_;
    std::string type_;
    std::string value_;
    std::vector<std::unique_ptr<DOMNode>> children_;
    std::unordered_map<std::string, const DOMNode*> index_;
};

} // namespace Veltra
