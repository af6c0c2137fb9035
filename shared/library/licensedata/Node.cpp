/*
 * Implements a named tree whose nodes are reached through handles that can be copied freely.
 * Ownership runs downwards: a parent holds its children by shared pointer, a child points back
 * weakly, and a handle holds both its current node and an anchor that keeps the surrounding tree
 * alive. A node records its children twice, in an ordered list and in an index by name, and the
 * two have to change together. Navigation only moves the handle, while changes go to the tree node
 * and show through other handles on it.
 */
#include "Node.h"

#include "libraries/corelib/source/Logger.h"
#include "libraries/corelib/source/StringTools.h"

#include <new>
#include <unordered_map>
#include <utility>

namespace Veltra {

using ChildList = std::list<std::shared_ptr<TreeNode>>;

// The tree node behind the handles. A node owns its children; each child knows its
// place in the parent's list, and the name index keeps look-ups by name cheap.
struct TreeNode : std::enable_shared_from_this<TreeNode> {
    // Also the key under which the parent indexes this node, so it must not change while the node
    // has a parent.
    std::string name;
    // Weak, because a strong link back to the owner would form a cycle that is never freed. An
    // expired link marks a root.
    std::weak_ptr<TreeNode> parent;
    ChildList children;
    // Keeps the children of one name in the order of the child list. An entry is erased with its
    // last child, so a vector found here is never empty, which moveToChild relies on.
    std::unordered_map<std::string, std::vector<TreeNode*>> index;
    std::map<std::string, std::string> attributes;
    // Lets unlink erase the child without a search. It has a meaning only while the node is in a
    // list.
    ChildList::iterator position;

    explicit TreeNode(const std::string& nodeName) : name(nodeName) {}

    ~TreeNode() {
        // Free the subtree without recursing once per level.
        std::vector<std::shared_ptr<TreeNode>> pending;
        takeChildren(pending);
        while (!pending.empty()) {
            std::shared_ptr<TreeNode> node = std::move(pending.back());
            pending.pop_back();
            // A count of one means this local pointer is the last owner, so the node dies at the
            // end of the pass and its children are queued first. For a chain a, b, c the queue
            // holds b, then c, and each destructor run from here finds no children left. A node
            // that a handle still holds keeps its subtree.
            if (node.use_count() == 1) {
                node->takeChildren(pending);
            }
        }
    }

    // Moves the ownership of the children to the end of out and leaves this node a leaf. A child
    // that lives on through a handle counts as a root from then on.
    void takeChildren(std::vector<std::shared_ptr<TreeNode>>& out) {
        for (std::shared_ptr<TreeNode>& child : children) {
            child->parent.reset();
            out.push_back(std::move(child));
        }
        children.clear();
        index.clear();
    }

    // The child must not be in a list yet, because its single position and parent are overwritten.
    // The callers pass freshly made nodes.
    void append(const std::shared_ptr<TreeNode>& child) {
        children.push_back(child);
        child->position = std::prev(children.end());
        child->parent = weak_from_this();
        index[child->name].push_back(child.get());
    }

    // Unlinks a child; the returned owner keeps it alive for whoever wants it.
    std::shared_ptr<TreeNode> take(TreeNode* child) {
        auto entry = index.find(child->name);
        if (entry != index.end()) {
            std::vector<TreeNode*>& named = entry->second;
            // From the back: removing same-named children last first stays linear.
            for (auto it = named.rbegin(); it != named.rend(); ++it) {
                if (*it == child) {
                    // The base of a reverse iterator is the element after it, hence the step by
                    // one. With x, y, z in the vector and the iterator on z, next(it).base() is z,
                    // whereas it.base() would be the end.
                    named.erase(std::next(it).base());
                    break;
                }
            }
            if (named.empty()) {
                index.erase(entry);
            }
        }
        return unlink(child);
    }

    // Unlinks every child of that name at once, in one pass over them.
    std::vector<std::shared_ptr<TreeNode>> takeNamed(const std::string& childName) {
        std::vector<std::shared_ptr<TreeNode>> taken;
        auto entry = index.find(childName);
        if (entry == index.end()) {
            return taken;
        }
        // Moved out before the entry is erased, since the loop below still needs the pointers.
        const std::vector<TreeNode*> named = std::move(entry->second);
        index.erase(entry);
        taken.reserve(named.size());
        for (TreeNode* child : named) {
            taken.push_back(unlink(child));
        }
        return taken;
    }

    // Takes the child out of the child list; the index is the caller's business.
    std::shared_ptr<TreeNode> unlink(TreeNode* child) {
        // The copy has to come before the erase: the list may hold the last owner, and the child's
        // fields are still written below.
        std::shared_ptr<TreeNode> owner = *child->position;
        children.erase(child->position);
        child->position = ChildList::iterator();
        child->parent.reset();
        return owner;
    }

    // The result points at the live index entry, so it must not be used once that entry is erased.
    // Null stands for no child of that name.
    const std::vector<TreeNode*>* named(const std::string& childName) const {
        auto entry = index.find(childName);
        return entry == index.end() ? nullptr : &entry->second;
    }
};

namespace {

// Built on first use, so nodes created during static initialization can log as well.
VeltraCorelib::Logger& nodeLogger() {
    static VeltraCorelib::Logger logger("Node");
    return logger;
}

// Ends the recursion of the template below and has to be declared ahead of it, as the call with no
// values left is looked up from there.
void appendParameters(VeltraCorelib::ParamStream&) {}

template <class First, class... Rest>
void appendParameters(VeltraCorelib::ParamStream& parameters, const First& first,
                      const Rest&... rest) {
    parameters << first;
    appendParameters(parameters, rest...);
}

// Passes the values in order, one for each % in the text. The level is tested first, so disabled
// debug logging builds no parameter stream.
template <class... Args> void trace(const char* text, const Args&... args) {
    VeltraCorelib::Logger& logger = nodeLogger();
    if (!logger.isEnabled(VeltraCorelib::Logger::Debug)) {
        return;
    }
    VeltraCorelib::ParamStream parameters;
    appendParameters(parameters, args...);
    logger.debug(text, parameters);
}

std::shared_ptr<TreeNode> makeTreeNode(const std::string& name) {
    try {
        return std::make_shared<TreeNode>(name);
    } catch (const std::bad_alloc&) {
        throw Node::Node_OutOfMemory("@out-of-memory{Out of memory};");
    }
}

// Tells find whether a component needs matching child by child or can be looked up in the name
// index.
bool hasWildcard(const std::string& pattern) {
    return pattern.find_first_of("*?") != std::string::npos;
}

std::vector<std::string> splitPath(const std::string& path) {
    std::string trimmed = path;
    VeltraCorelib::StringTools::trim(trimmed);
    return VeltraCorelib::StringTools::split(trimmed, Node::PathSeparator);
}

// A deep copy of a subtree, level by level.
std::shared_ptr<TreeNode> copyTree(const TreeNode& source) {
    std::shared_ptr<TreeNode> top = makeTreeNode(source.name);
    top->attributes = source.attributes;
    // Pairs a source node with its copy whose children are still to be made. The raw pointers stay
    // good because each copy is already owned by the tree under top. The order of visits does not
    // matter, as one pass copies all children of a node in sequence.
    std::vector<std::pair<const TreeNode*, TreeNode*>> pending{{&source, top.get()}};
    while (!pending.empty()) {
        // Taken by value, since pop_back destroys the pair.
        const auto [from, to] = pending.back();
        pending.pop_back();
        for (const std::shared_ptr<TreeNode>& child : from->children) {
            std::shared_ptr<TreeNode> copy = makeTreeNode(child->name);
            copy->attributes = child->attributes;
            to->append(copy);
            pending.emplace_back(child.get(), copy.get());
        }
    }
    return top;
}

} // namespace

const char* const Node::PathSeparator = "=>";

Node::Node_OutOfMemory::Node_OutOfMemory(const std::string& message) : Exception(message) {
    setTypeName("Node_OutOfMemory");
}

Node::Node_NodeIsVoid::Node_NodeIsVoid(const std::string& message) : Exception(message) {
    setTypeName("Node_NodeIsVoid");
}

Node::Node_EmptyNodeName::Node_EmptyNodeName(const std::string& message) : Exception(message) {
    setTypeName("Node_EmptyNodeName");
}

Node::Node_NoChild::Node_NoChild(const std::string& message) : Exception(message) {
    setTypeName("Node_NoChild");
}

Node::Node_NoChild::Node_NoChild(const std::string& message,
                                 const VeltraCorelib::ParamStream& parameters)
    : Exception(message, parameters) {
    setTypeName("Node_NoChild");
}

Node::Node() = default;

// An empty name leaves tree_ null, unlike createRoot, which builds a node even then.
Node::Node(const std::string& name) {
    if (!name.empty()) {
        tree_ = makeTreeNode(name);
        anchor_ = tree_;
    }
    trace("Node::Node: Created node \"%\"", name);
}

Node::Node(const std::shared_ptr<TreeNode>& anchor, const std::shared_ptr<TreeNode>& tree)
    : anchor_(anchor), tree_(tree) {}

Node::Node(const Node& other) = default;
Node& Node::operator=(const Node& other) = default;
Node::~Node() = default;

Node Node::createRoot(const std::string& name) {
    const std::shared_ptr<TreeNode> root = makeTreeNode(name);
    return Node(root, root);
}

// A handle is void without a node, but also on a node whose name is empty. In the second case the
// attribute methods still work, as they test only tree_.
bool Node::isVoid() const {
    return !tree_ || tree_->name.empty();
}

std::string Node::getName() const {
    return tree_ ? tree_->name : std::string();
}

void Node::setAttribute(const std::string& name, const std::string& value) {
    if (!tree_) {
        return;
    }
    tree_->attributes[name] = value;
    trace("Node::setAttribute: %[%]=% ", tree_->name, name, value);
}

void Node::removeAttribute(const std::string& name) {
    if (!tree_ || tree_->attributes.erase(name) == 0) {
        trace("Node::removeAttribute: No attribute \"%\" found on node \"%\"", name, getName());
        return;
    }
    trace("Node::removeAttribute: %[%] ", tree_->name, name);
}

bool Node::hasAttribute(const std::string& name) const {
    return tree_ && tree_->attributes.count(name) > 0;
}

std::string Node::getAttribute(const std::string& name) const {
    if (!tree_) {
        return std::string();
    }
    auto it = tree_->attributes.find(name);
    return it == tree_->attributes.end() ? std::string() : it->second;
}

// A void handle gets a shared empty map. Otherwise the reference leads to the node's own map,
// shows later changes and must not outlive the node.
const std::map<std::string, std::string>& Node::getAttributes() const {
    static const std::map<std::string, std::string> none;
    return tree_ ? tree_->attributes : none;
}

void Node::addChild(const std::string& name) {
    requireTree("@node.add-child.node-is-void{Unable to do operations on this void node.}");
    if (name.empty()) {
        throw Node_EmptyNodeName("@node.add-child.empty-node-name{Empty node name is specified.}");
    }
    tree_->append(makeTreeNode(name));
    trace("Node::addChild: Added child \"%\" to \"%\"", name, tree_->name);
}

// The copy is complete before it is appended, so a node can even be added to itself: a then gains
// one child a that holds copies of its former children.
void Node::addChild(const Node& child) {
    requireTree("@node.add-child.node-is-void{Unable to do operations on this void node.}");
    if (child.isVoid()) {
        throw Node_NodeIsVoid("@node.add-child.node-is-void{Unable to do operation because the "
                              "child being added is void.}");
    }
    tree_->append(copyTree(*child.tree_));
    trace("Node::addChild: Added child \"%\" to \"%\"", child.tree_->name, tree_->name);
}

void Node::firstChild(const std::string& name) {
    moveToChild(name, true);
}

void Node::lastChild(const std::string& name) {
    moveToChild(name, false);
}

// Takes the front or back of the index entry. Both failures throw before tree_ is assigned, so the
// handle stays where it was.
void Node::moveToChild(const std::string& name, bool first) {
    if (!tree_ || tree_->children.empty()) {
        throw Node_NoChild(first ? "@node.first-child.no-child{Node is a leaf node.}"
                                 : "@node.last-child.no-child{Node is a leaf node.}");
    }
    const std::vector<TreeNode*>* named = tree_->named(name);
    if (named == nullptr) {
        VeltraCorelib::ParamStream parameters;
        parameters << name;
        throw Node_NoChild(first ? "@node.first-child.no-child{Found no child with a name \"%\"}"
                                 : "@node.last-child.no-child{Found no child with a name \"%\"}",
                           parameters);
    }
    TreeNode* target = first ? named->front() : named->back();
    tree_ = target->shared_from_this();
    trace(first ? "Node::firstChild: Found child \"%\"" : "Node::lastChild: Found child \"%\"",
          name);
}

// There is nothing to lock for a root or for a node cut out of its tree; the handle then keeps its
// place.
void Node::parent() {
    std::shared_ptr<TreeNode> up = tree_ ? tree_->parent.lock() : nullptr;
    if (!up) {
        throw Node_NodeIsVoid("@node.parent.node-is-void{Parent node is void.}");
    }
    tree_ = up;
    trace("Node::parent: Parent node \"%\"", tree_->name);
}

// Climbs to the present top and anchors there. After removeChild has cut this branch off, the old
// anchor would go on holding the former tree instead.
void Node::root() {
    if (!tree_) {
        return;
    }
    while (std::shared_ptr<TreeNode> up = tree_->parent.lock()) {
        tree_ = up;
    }
    anchor_ = tree_;
    trace("Node::root: Root node \"%\"", tree_->name);
}

// The owner returned by take can be dropped because tree_ holds the node. Moving the anchor lets
// go of the old tree, and the result is a second handle on the same node, not a copy.
Node Node::detach() {
    if (!tree_) {
        return Node();
    }
    trace("Node::detach: Detaching node \"%\"", tree_->name);
    if (std::shared_ptr<TreeNode> up = tree_->parent.lock()) {
        up->take(tree_.get());
    }
    anchor_ = tree_;
    return Node(tree_, tree_);
}

// After each component, level holds the nodes that match the path so far. For "a=>b*" on a node
// with two children a, the first round collects both and the second their children whose names
// start with b.
std::list<Node> Node::find(const std::string& path) const {
    trace("Node::find: Finding node \"%\" from \"%\"", path, getName());
    std::list<Node> found;
    const std::vector<std::string> components = splitPath(path);
    if (!tree_ || components.empty()) {
        return found;
    }
    std::vector<TreeNode*> level{tree_.get()};
    for (const std::string& component : components) {
        std::vector<TreeNode*> below;
        for (TreeNode* node : level) {
            // The index vectors keep the child-list order, so both branches yield tree order.
            if (!hasWildcard(component)) {
                if (const std::vector<TreeNode*>* named = node->named(component)) {
                    below.insert(below.end(), named->begin(), named->end());
                }
                continue;
            }
            for (const std::shared_ptr<TreeNode>& child : node->children) {
                if (VeltraCorelib::StringTools::matchWildcard(child->name, component)) {
                    below.push_back(child.get());
                }
            }
        }
        level.swap(below);
    }
    for (TreeNode* node : level) {
        // Sharing the anchor keeps the tree alive for a result even after this handle is gone.
        found.push_back(Node(anchor_, node->shared_from_this()));
    }
    return found;
}

// Builds upwards by putting each name in front: c, then b=>c, then a=>b=>c. An unnamed ancestor
// ends the walk.
std::string Node::path() const {
    std::string result;
    for (std::shared_ptr<TreeNode> node = tree_; node && !node->name.empty();
         node = node->parent.lock()) {
        result = result.empty() ? node->name : node->name + PathSeparator + result;
    }
    return result;
}

// The last component names the children to take, and those before it only select their parents.
// Wildcards are not expanded as in find: a=>b* removes only children literally called b*.
void Node::removeChild(const std::string& path) {
    const std::vector<std::string> components = splitPath(path);
    if (!tree_ || components.empty()) {
        return;
    }
    std::vector<TreeNode*> level{tree_.get()};
    for (size_t i = 0; i + 1 < components.size(); ++i) {
        std::vector<TreeNode*> below;
        for (TreeNode* node : level) {
            if (const std::vector<TreeNode*>* named = node->named(components[i])) {
                below.insert(below.end(), named->begin(), named->end());
            }
        }
        level.swap(below);
    }
    // The nodes of one level never sit in each other's subtrees, so each removed
    // subtree can go at once (unless a handle still holds it).
    for (TreeNode* node : level) {
        node->takeNamed(components.back());
    }
}

std::vector<Node> Node::getChildren() const {
    std::vector<Node> children;
    if (!tree_) {
        return children;
    }
    children.reserve(tree_->children.size());
    for (const std::shared_ptr<TreeNode>& child : tree_->children) {
        children.push_back(Node(anchor_, child));
    }
    return children;
}

// A child is left alone because its parent's index files it under the old name, and look-ups would
// miss it after a rename.
void Node::renameRoot(const std::string& name) {
    if (tree_ && tree_->parent.expired()) {
        tree_->name = name;
    }
}

size_t Node::childCount() const {
    return tree_ ? tree_->children.size() : 0;
}

// Stricter than a null check, as an unnamed node fails too. Once it returns, tree_ can be
// dereferenced.
void Node::requireTree(const char* message) const {
    if (isVoid()) {
        throw Node_NodeIsVoid(message);
    }
}

} // namespace Veltra
