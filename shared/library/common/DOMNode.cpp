/*
 * Keeps children in an owning list and finds them through a name index.
 */
#include "shared/library/common/DOMNode.h"

#include <utility>

namespace Veltra {

DOMNode::DOMNode(const std::string& name) : name_(name) {}

DOMNode::~DOMNode() = default;

DOMNode& DOMNode::appendChild(std::unique_ptr<DOMNode> child) {
    DOMNode& added = *child;
    children_.push_back(std::move(child));
    // emplace leaves an existing entry alone, so the first of two equal names stays findable.
    index_.emplace(added.name_, &added);
    return added;
}

const DOMNode* DOMNode::findChild(const std::string& name) const {
    const auto found = index_.find(name);
    return found == index_.end() ? nullptr : found->second;
}

} // namespace Veltra
