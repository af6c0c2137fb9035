/*
 * Checks the licence tree that is reached through Node handles: building, navigating, searching,
 * copying and removing. A handle is a position in a shared tree, so copying one gives a second
 * cursor on the same nodes, and firstChild, lastChild, parent and root move just the handle they
 * are called on. Most tests start from sampleTree, copy the root handle, walk the copy to the
 * place of interest and compare names, paths or attributes there. Adding a node to another tree is
 * different, as that copies the subtree. The last tests use large trees to check freeing and
 * look-up by name.
 */
#include "shared/library/licensedata/Node.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <list>
#include <string>
#include <vector>

using Veltra::Node;

namespace {

// Keeps the order of the list, so a comparison with the result also checks the order in which find
// reports its nodes.
std::vector<std::string> paths(const std::list<Node>& nodes) {
    std::vector<std::string> found;
    for (const Node& node : nodes) {
        found.push_back(node.path());
    }
    return found;
}

// Repeated names are kept and the order is that of the children, so {"f", "g", "f"} and {"f", "f",
// "g"} compare as different.
std::vector<std::string> childNames(const Node& node) {
    std::vector<std::string> names;
    for (const Node& child : node.getChildren()) {
        names.push_back(child.getName());
    }
    return names;
}

// file.lic => servers => {a, b}; file.lic => increments => {f (order 1), g (2), f (3)}
Node sampleTree() {
    Node root = Node::createRoot("file.lic");
    root.addChild("servers");
    root.addChild("increments");
    // A copied handle walks down while root stays at the top, ready to be copied again and
    // returned.
    Node servers = root;
    servers.firstChild("servers");
    servers.addChild("a");
    servers.addChild("b");
    Node increments = root;
    increments.firstChild("increments");
    int order = 0;
    for (const char* name : {"f", "g", "f"}) {
        increments.addChild(name);
        // addChild leaves the handle on the parent, so the new node has to be entered first.
        // lastChild is needed here: on the third round firstChild("f") would enter the first f and
        // overwrite its order 1 with 3.
        increments.lastChild(name);
        increments.setAttribute("order", std::to_string(++order));
        // Back up to increments, otherwise the next name would be added below the node just
        // entered instead of beside it.
        increments.parent();
    }
    return root;
}

} // namespace

TEST(NodeTest, VoidAndStandaloneNodes) {
    EXPECT_TRUE(Node().isVoid());
    EXPECT_TRUE(Node("").isVoid());
    Node standalone("solo");
    EXPECT_FALSE(standalone.isVoid());
    EXPECT_EQ("solo", standalone.getName());
    EXPECT_EQ("solo", standalone.path());
    standalone.setAttribute("k", "v");
    EXPECT_EQ("v", standalone.getAttribute("k"));
    // A node built directly from a name has no parent, and stepping up from it raises instead of
    // leaving the handle void.
    EXPECT_THROW(standalone.parent(), Node::Node_NodeIsVoid);
}

TEST(NodeTest, AttributesAreSetReplacedAndRemoved) {
    Node node = Node::createRoot("n");
    node.setAttribute("b", "1");
    node.setAttribute("a", "2");
    node.setAttribute("b", "3");
    EXPECT_TRUE(node.hasAttribute("b"));
    EXPECT_EQ("3", node.getAttribute("b"));
    EXPECT_EQ("", node.getAttribute("missing"));
    EXPECT_EQ(2u, node.getAttributes().size());
    // Attributes are iterated by name and not by time of setting: "a" comes first although "b" was
    // set before it.
    EXPECT_EQ("a", node.getAttributes().begin()->first);
    node.removeAttribute("b");
    // Removing a name that is not set does nothing, so callers need no hasAttribute check first.
    node.removeAttribute("never-there");
    EXPECT_FALSE(node.hasAttribute("b"));
    EXPECT_EQ(1u, node.getAttributes().size());
}

TEST(NodeTest, ChangesThroughOneHandleAreSeenByAnother) {
    Node root = sampleTree();
    Node first = root;
    first.firstChild("increments");
    first.firstChild("f");
    Node same = root;
    same.firstChild("increments");
    same.firstChild("f");
    // Both handles walked separately to the same f, so a value written through one must be
    // readable through the other.
    first.setAttribute("seen", "yes");
    EXPECT_EQ("yes", same.getAttribute("seen"));
    EXPECT_EQ("file.lic", root.getName()); // navigation moved the copies only
}

TEST(NodeTest, FirstAndLastChildPickAmongRepeatedNames) {
    Node root = sampleTree();
    // Moves the local root handle itself down to increments; the two copies below start from
    // there.
    root.firstChild("increments");
    Node first = root;
    first.firstChild("f");
    EXPECT_EQ("1", first.getAttribute("order"));
    Node last = root;
    last.lastChild("f");
    EXPECT_EQ("3", last.getAttribute("order"));
    EXPECT_EQ((std::vector<std::string>{"f", "g", "f"}), childNames(root));
}

TEST(NodeTest, MissingChildrenAndVoidNodesRaise) {
    struct Case {
        const char* name;
        std::function<void()> operation;
        const char* typeName;
        const char* message;
    };
    // Each operation builds its own tree, so no case sees the changes of another. The exceptions
    // are compared by type name and by the full message, including the key in front of the braces,
    // which tells first-child from last-child errors.
    const std::vector<Case> cases = {
        {"first child of a leaf", [] { Node::createRoot("leaf").firstChild("x"); }, "Node_NoChild",
         "@node.first-child.no-child{Node is a leaf node.}"},
        {"last child of a leaf", [] { Node::createRoot("leaf").lastChild("x"); }, "Node_NoChild",
         "@node.last-child.no-child{Node is a leaf node.}"},
        {"first child by an unknown name", [] { sampleTree().firstChild("nope"); }, "Node_NoChild",
         "@node.first-child.no-child{Found no child with a name \"%\"}"},
        {"last child by an unknown name", [] { sampleTree().lastChild("nope"); }, "Node_NoChild",
         "@node.last-child.no-child{Found no child with a name \"%\"}"},
        {"parent of a root", [] { sampleTree().parent(); }, "Node_NodeIsVoid",
         "@node.parent.node-is-void{Parent node is void.}"},
        {"child of a void node", [] { Node().addChild("x"); }, "Node_NodeIsVoid",
         "@node.add-child.node-is-void{Unable to do operations on this void node.}"},
        {"child without a name", [] { sampleTree().addChild(""); }, "Node_EmptyNodeName",
         "@node.add-child.empty-node-name{Empty node name is specified.}"},
        {"void child", [] { sampleTree().addChild(Node()); }, "Node_NodeIsVoid",
         "@node.add-child.node-is-void{Unable to do operation because the child being added "
         "is void.}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.operation();
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "no exception";
        } catch (const VeltraCorelib::Exception& e) {
            EXPECT_EQ(c.typeName, e.getTypeName());
            EXPECT_EQ(c.message, e.getMessage());
        }
    }
    // The message keeps its "%" placeholder unfilled; the name that was looked for travels
    // separately as the single parameter of the exception.
    try {
        sampleTree().firstChild("nope");
    } catch (const Node::Node_NoChild& e) {
        ASSERT_EQ(1u, e.getParameters().params().size());
        EXPECT_EQ("nope", e.getParameters().params().front().text);
    }
}

TEST(NodeTest, FindMatchesWildcardsLevelByLevelInTreeOrder) {
    const Node root = sampleTree();
    struct Case {
        std::string path;
        std::vector<std::string> found;
    };
    // A pattern starts at the children of the node searched, so "file.lic" is not part of it
    // although it leads each path found. Every level must match: "*=>f" passes through both
    // servers and increments, but just increments has children named f, and both of them are
    // reported. Blanks around the pattern are ignored, and an empty pattern finds nothing.
    const std::vector<Case> cases = {
        {"servers", {"file.lic=>servers"}},
        {"  servers  ", {"file.lic=>servers"}},
        {"servers=>?", {"file.lic=>servers=>a", "file.lic=>servers=>b"}},
        {"*=>f", {"file.lic=>increments=>f", "file.lic=>increments=>f"}},
        {"increments=>*",
         {"file.lic=>increments=>f", "file.lic=>increments=>g", "file.lic=>increments=>f"}},
        {"*", {"file.lic=>servers", "file.lic=>increments"}},
        {"nothing", {}},
        {"servers=>a=>deeper", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.found, paths(root.find(c.path)));
    }
}

TEST(NodeTest, RootWalksUpAndPathJoinsTheNames) {
    Node node = sampleTree();
    node.firstChild("servers");
    node.lastChild("b");
    EXPECT_EQ("file.lic=>servers=>b", node.path());
    node.root();
    EXPECT_EQ("file.lic", node.getName());
    // Calling root on the top node leaves the handle where it is, unlike parent, which raises
    // there.
    node.root();
    EXPECT_EQ("file.lic", node.getName());
}

TEST(NodeTest, RemoveChildFreesEveryNodeOnThePath) {
    Node root = sampleTree();
    // Every node that matches the path goes, not just the first: both f nodes are removed and g
    // stays.
    root.removeChild("increments=>f");
    Node increments = root;
    increments.firstChild("increments");
    EXPECT_EQ((std::vector<std::string>{"g"}), childNames(increments));
    root.removeChild("servers");
    // A path that matches nothing leaves the tree as it is and raises nothing.
    root.removeChild("no=>such=>path");
    EXPECT_EQ((std::vector<std::string>{"increments"}), childNames(root));
}

TEST(NodeTest, DetachedAndRemovedNodesStayValidForTheirHandles) {
    Node root = sampleTree();
    Node g = root;
    g.firstChild("increments");
    g.firstChild("g");
    // detach takes the node out of its parent and hands it back as the top of its own tree, which
    // is why its path shrinks to "g".
    const Node detached = g.detach();
    EXPECT_EQ("g", detached.path());
    // parent moves the handle and so cannot be called on the const one; a temporary copy takes the
    // call.
    EXPECT_THROW(Node(detached).parent(), Node::Node_NodeIsVoid);
    Node increments = root;
    increments.firstChild("increments");
    EXPECT_EQ((std::vector<std::string>{"f", "f"}), childNames(increments));

    Node f = increments;
    f.lastChild("f");
    // f still refers to the third child when that child is removed. The node keeps its attributes
    // for as long as the handle exists, but it has lost its parent.
    root.removeChild("increments=>f");
    EXPECT_EQ("3", f.getAttribute("order"));
    EXPECT_THROW(f.parent(), Node::Node_NodeIsVoid);
}

TEST(NodeTest, AHandleDeepInATreeKeepsTheWholeTreeAlive) {
    // The handles inside sampleTree are gone once it returns, so from here this one handle has to
    // keep the ancestors and siblings alive too.
    Node leaf = sampleTree();
    leaf.firstChild("servers");
    leaf.firstChild("a");
    EXPECT_EQ("file.lic=>servers=>a", leaf.path());
    leaf.root();
    EXPECT_EQ("file.lic", leaf.getName());
    // Counts servers and increments; servers is not an ancestor of the root, so siblings and
    // children off the path survived as well.
    EXPECT_EQ(2u, leaf.childCount());
}

TEST(NodeTest, AddingANodeCopiesItsSubtree) {
    Node source = Node::createRoot("pkg");
    source.setAttribute("vendor", "acme");
    source.addChild("part");
    Node target = Node::createRoot("target");
    target.addChild(source);
    target.addChild(source); // twice: two independent copies
    // Changing the source after it was added must not reach the copies: they keep vendor "acme"
    // and the child "part".
    source.setAttribute("vendor", "changed");
    source.removeChild("part");

    Node copy = target;
    copy.firstChild("pkg");
    EXPECT_EQ("acme", copy.getAttribute("vendor"));
    EXPECT_EQ((std::vector<std::string>{"part"}), childNames(copy));
    EXPECT_EQ("target=>pkg", copy.path());
    EXPECT_EQ(2u, target.childCount());

    // A node added below itself is copied first, so no cycle arises.
    target.addChild(target);
    EXPECT_EQ(3u, target.childCount());
}

TEST(NodeTest, ADeepTreeIsFreedWithoutRecursion) {
    Node root = Node::createRoot("root");
    Node walker = root;
    // Builds a chain 100000 levels deep. Freeing it with one nested call per level could exhaust
    // the stack.
    for (int i = 0; i < 100000; ++i) {
        walker.addChild("n");
        walker.firstChild("n");
    }
    // walker has to let go first, so that clearing root drops the last handle and frees the whole
    // chain at that point.
    walker = Node();
    root = Node();
    // Getting this far without a crash is the actual check.
    SUCCEED();
}

TEST(NodeTest, RemovingRepeatedSiblingsKeepsTheOthersInOrder) {
    Node root = Node::createRoot("root");
    root.addChild("list");
    Node list = root;
    list.firstChild("list");
    // Every third node is a "keep" with its index in attribute i: 0, 3, 6 and so on up to 996,
    // which makes 333 of them between 666 "drop" nodes.
    for (int i = 0; i < 999; ++i) {
        const std::string name = i % 3 == 0 ? "keep" : "drop";
        list.addChild(name);
        list.lastChild(name);
        list.setAttribute("i", std::to_string(i));
        list.parent();
    }
    // The removal goes through root, while list, a handle on the parent of the removed nodes,
    // stays usable.
    root.removeChild("list=>drop");
    ASSERT_EQ(333u, list.childCount());
    int expected = 0;
    for (const Node& child : list.getChildren()) {
        EXPECT_EQ("keep", child.getName());
        EXPECT_EQ(std::to_string(expected), child.getAttribute("i"));
        expected += 3;
    }
    EXPECT_TRUE(list.find("drop").empty());

    // Taking one out of the middle leaves the look-ups by name consistent.
    const std::list<Node> kept = list.find("keep");
    // The entry at position 100 is the node with i = 100 * 3 = 300.
    Node middle = *std::next(kept.begin(), 100);
    EXPECT_EQ("300", middle.detach().getAttribute("i"));
    Node last = list;
    last.lastChild("keep");
    EXPECT_EQ("996", last.getAttribute("i"));
    Node first = list;
    first.firstChild("keep");
    EXPECT_EQ("0", first.getAttribute("i"));
    // All earlier "drop" nodes are gone, so the look-up must find this new one. It has no
    // attributes, whereas each old one carried an i.
    list.addChild("drop");
    Node again = list;
    again.firstChild("drop");
    EXPECT_TRUE(again.getAttributes().empty());
    // 333 nodes less the one detached.
    EXPECT_EQ(332u, list.find("keep").size());
}
