#pragma once

#include "libraries/corelib/source/Exception.h"

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Veltra {

struct TreeNode;

// A named tree node with ordered children (names may repeat) and text attributes.
// A Node is a handle on one tree node: navigating (parent, root, firstChild,
// lastChild) moves the handle in place, mutating changes the tree node for every
// handle on it. A tree lives as long as a handle holds its root or any node in it;
// a node taken out of its tree (removeChild, detach) stays valid for the handles
// still on it. A node with an empty name is void.
class Node {
public:
    class Node_OutOfMemory : public VeltraCorelib::Exception {
    public:
        explicit Node_OutOfMemory(const std::string& message);
    };
    class Node_NodeIsVoid : public VeltraCorelib::Exception {
    public:
        explicit Node_NodeIsVoid(const std::string& message);
    };
    class Node_EmptyNodeName : public VeltraCorelib::Exception {
    public:
        explicit Node_EmptyNodeName(const std::string& message);
    };
    class Node_NoChild : public VeltraCorelib::Exception {
    public:
        explicit Node_NoChild(const std::string& message);
        Node_NoChild(const std::string& message, const VeltraCorelib::ParamStream& parameters);
    };

    // The separator of the components of a path.
    static const char* const PathSeparator;

    // A void node.
    Node();
    // A standalone node of that name, in no tree (void when the name is empty).
    explicit Node(const std::string& name);
    Node(const Node& other);
    Node& operator=(const Node& other);
    virtual ~Node();

    // A new root of that name.
    static Node createRoot(const std::string& name);

    bool isVoid() const;
    std::string getName() const;

    void setAttribute(const std::string& name, const std::string& value);
    void removeAttribute(const std::string& name);
    bool hasAttribute(const std::string& name) const;
    // "" when the attribute is not set.
    std::string getAttribute(const std::string& name) const;
    const std::map<std::string, std::string>& getAttributes() const;

    // Appends a new child; the handle stays on this node.
    void addChild(const std::string& name);
    // Appends a copy of the given node with its whole subtree.
    void addChild(const Node& child);
    // Moves onto the first (last) child of exactly that name.
    void firstChild(const std::string& name);
    void lastChild(const std::string& name);
    void parent();
    void root();
    // Takes this node out of its parent; it becomes a root of its own.
    Node detach();
    // Every node below this one matched by the path ("a=>b*=>?c": one wildcard
    // pattern per level), in tree order.
    std::list<Node> find(const std::string& path) const;
    // Names from the root down, joined by the path separator.
    std::string path() const;
    // Frees every node reached by the path of exact names, with its subtree.
    void removeChild(const std::string& path);

    std::vector<Node> getChildren() const;
    size_t childCount() const;

private:
    friend class IDataConverter;

    Node(const std::shared_ptr<TreeNode>& anchor, const std::shared_ptr<TreeNode>& tree);

    // Renames a root (a node with a parent keeps its name).
    void renameRoot(const std::string& name);

    void requireTree(const char* message) const;
    void moveToChild(const std::string& name, bool first);

    // The top of the tree the handle was taken from: it keeps the whole tree alive
    // while the handle moves around in it.
    std::shared_ptr<TreeNode> anchor_;
    std::shared_ptr<TreeNode> tree_;
};

} // namespace Veltra
