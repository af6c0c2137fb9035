/*
 * Walks through a text in successive windows and can step back to earlier ones. A ring owns the
 * text and a circular chain of nodes closed by a sentinel, each node recording one scan position.
 * A handle works on its own copy of the current node's fields: load fills it on a move, and the
 * scans write mark and size back through store. Searching for a string sets the mark where it was
 * found, so match returns the text before it and rest the string itself; nextScan then opens a
 * window behind both.
 */
#include "Probe.h"

#include <cstring>
#include <limits>
#include <new>

namespace Veltra {

namespace {

const char* const kOutOfMemory = "@out-of-memory{Out of memory};";
// The void messages differ only in their id, which names the operation that met the void probe.
const char* const kScanVoid = "@probe.scan.probe-is-void{Cannot do operation on this void Probe!}";
const char* const kRscanVoid =
    "@probe.rscan.probe-is-void{Cannot do operation on this void Probe!}";
const char* const kNextScanVoid =
    "@probe.next-scan.probe-is-void{Cannot do operation on this void Probe!}";
const char* const kNextVoid = "@probe.next.probe-is-void{Cannot do operation on this void Probe!}";
const char* const kPrevVoid = "@probe.prev.probe-is-void{Cannot do operation on this void Probe!}";
const char* const kForceEraseVoid =
    "@probe.force-erase.probe-is-void{Cannot do operation on this void Probe!}";
const char* const kRforceEraseVoid =
    "@probe.rforce-erase.probe-is-void{Cannot do operation on this void Probe!}";
const char* const kReraseVoid =
    "@probe.rerase.probe-is-void{Cannot do operation on this void Probe!}";

// The earliest position at or after `from` where one of the strings occurs, and the
// strings found there in list order. Empty strings never match.
struct Hit {
    // Counted from the start of the window, not of the text.
    size_t position = std::string::npos;
    // Points into the list given to findFirst, which has to outlive the Hit. Searching "a=>b" for
    // "=" and "=>" collects both at position 1.
    std::vector<const std::string*> strings;
};

Hit findFirst(const std::string& text, size_t windowStart, size_t windowEnd,
              const std::vector<std::string>& strings, size_t from) {
    Hit hit;
    const size_t length = windowEnd - windowStart;
    for (size_t pos = from; pos < length; ++pos) {
        const char* here = text.data() + windowStart + pos;
        for (const std::string& s : strings) {
            // The length test keeps memcmp inside the window, so a string running past its end
            // does not match.
            if (s.empty() || s.size() > length - pos || here[0] != s[0]) {
                continue;
            }
            if (std::memcmp(here, s.data(), s.size()) == 0) {
                hit.strings.push_back(&s);
            }
        }
        if (!hit.strings.empty()) {
            hit.position = pos;
            return hit;
        }
    }
    return hit;
}

} // namespace

// One scan position of a ring. The forward link owns the next node; the ring
// breaks the cycle when it goes.
struct ProbeNode {
    // The window runs from start up to but not including end and is fixed once the node is in the
    // ring. Scans change only mark and size.
    uint32_t start = 0;
    uint32_t end = 0;
    uint32_t mark = 0;
    uint32_t size = 0;
    std::shared_ptr<ProbeNode> next;
    // Not owning, so that two neighbours do not keep each other alive.
    ProbeNode* prev = nullptr;
    // Cleared when the node leaves the ring. isVoid reads it, so other handles still on an erased
    // node turn void as well.
    bool linked = false;
};

struct ProbeRing {
    std::string text;
    // Stands before the first and after the last node and holds no window. The forward links form
    // an ownership cycle through it, which the destructor has to break.
    std::shared_ptr<ProbeNode> sentinel;

    ~ProbeRing() {
        // Unlink node by node so a long ring never destroys itself recursively.
        std::shared_ptr<ProbeNode> node = sentinel ? sentinel->next : nullptr;
        if (sentinel) {
            sentinel->next.reset();
        }
        while (node && node != sentinel) {
            std::shared_ptr<ProbeNode> following = std::move(node->next);
            node->prev = nullptr;
            node->linked = false;
            node = std::move(following);
        }
    }
};

Probe::Probe_OutOfMemory::Probe_OutOfMemory(const std::string& message) : Exception(message) {
    setTypeName("Probe_OutOfMemory");
}

Probe::Probe_ProbeIsVoid::Probe_ProbeIsVoid(const std::string& message) : Exception(message) {
    setTypeName("Probe_ProbeIsVoid");
}

Probe::Probe_NoMoreProbe::Probe_NoMoreProbe(const std::string& message) : Exception(message) {
    setTypeName("Probe_NoMoreProbe");
}

Probe::Probe_NextScanNotReady::Probe_NextScanNotReady(const std::string& message,
                                                      const VeltraCorelib::ParamStream& parameters)
    : Exception(message, parameters) {
    setTypeName("Probe_NextScanNotReady");
}

Probe::Probe() = default;
Probe::Probe(const Probe& other) = default;
Probe& Probe::operator=(const Probe& other) = default;
Probe::~Probe() = default;

Probe::Probe(const std::shared_ptr<ProbeRing>& ring, const std::shared_ptr<ProbeNode>& node)
    : ring_(ring) {
    load(node);
}

Probe Probe::create(const std::string& text) {
    if (text.empty()) {
        return Probe();
    }
    // Positions are stored in 32 bits, so a longer text is refused instead of having its offsets
    // cut.
    if (text.size() > std::numeric_limits<uint32_t>::max()) {
        throw Probe_OutOfMemory(kOutOfMemory);
    }
    try {
        auto ring = std::make_shared<ProbeRing>();
        ring->text = text;
        ring->sentinel = std::make_shared<ProbeNode>();
        auto node = std::make_shared<ProbeNode>();
        node->end = static_cast<uint32_t>(text.size());
        node->linked = true;
        node->next = ring->sentinel;
        node->prev = ring->sentinel.get();
        ring->sentinel->next = node;
        ring->sentinel->prev = node.get();
        ring->sentinel->linked = true;
        return Probe(ring, node);
    } catch (const std::bad_alloc&) {
        throw Probe_OutOfMemory(kOutOfMemory);
    }
}

bool Probe::isVoid() const {
    return text_ == nullptr || !node_ || !node_->linked;
}

bool Probe::atEnd() const {
    return static_cast<uint64_t>(start_) + mark_ >= end_;
}

std::string Probe::match() const {
    if (text_ == nullptr || mark_ == 0) {
        return std::string();
    }
    return text_->substr(start_, mark_);
}

// The mark is a length, so the last character sits one before it: start 2 and mark 3 give index 4.
char Probe::lastOfMatch() const {
    if (text_ == nullptr || mark_ == 0) {
        return '\0';
    }
    return (*text_)[start_ + mark_ - 1];
}

std::string Probe::rest() const {
    if (text_ == nullptr || size_ == 0 || atEnd()) {
        return std::string();
    }
    return text_->substr(start_ + mark_, size_);
}

std::string Probe::window() const {
    if (text_ == nullptr) {
        return std::string();
    }
    return text_->substr(start_, windowLength());
}

// Leaves this handle in place. The new one starts with the mark and size last stored in the
// following node.
Probe Probe::peekNext() const {
    if (isVoid()) {
        return Probe();
    }
    const std::shared_ptr<ProbeNode>& following = node_->next;
    if (!following || following == ring_->sentinel) {
        return Probe();
    }
    return Probe(ring_, following);
}

bool Probe::hasPrev() const {
    return !isVoid() && node_->prev != ring_->sentinel.get();
}

// Steps one character at a time. On "ab" the first call gives mark 0 and size 1, the second mark
// 1, the third mark 2, and further calls stay there. The result is true even at the end, so a loop
// has to test atEnd.
bool Probe::scan() {
    requireLive(kScanVoid);
    if (size_ == 1 && mark_ < windowLength()) {
        ++mark_;
    }
    size_ = 1;
    store();
    return true;
}

// Steps back one character. At mark 0 it sets size to 0 and returns 0, which ends a backward loop.
uint32_t Probe::rscan() {
    requireLive(kRscanVoid);
    if (mark_ > 0) {
        --mark_;
        size_ = 1;
    } else {
        size_ = 0;
    }
    store();
    return size_;
}

uint32_t Probe::scan(const size_t& count) {
    requireLive(kScanVoid);
    const uint32_t room = windowLength() - mark_;
    if (count == 0) {
        size_ = 0;
    } else {
        // Compared before narrowing, so a huge count takes what is left instead of wrapping. In a
        // window of 5 with the mark at 3, a count of 4 moves the mark to 5 and returns 2.
        const uint32_t grow = count >= room ? room : static_cast<uint32_t>(count);
        mark_ += grow;
        size_ = grow;
    }
    store();
    return size_;
}

// A position of npos, or one beyond the window, puts the mark at the end with size 0, so match
// then returns the whole window. That is how the last piece of a text without a closing delimiter
// is read.
uint32_t Probe::setMatch(size_t pos, size_t len) {
    if (isVoid()) {
        return 0;
    }
    const uint32_t length = windowLength();
    if (pos == std::string::npos || pos > length) {
        mark_ = length;
        size_ = 0;
    } else {
        mark_ = static_cast<uint32_t>(pos);
        // Compares with the remaining length, because pos + len could overflow.
        size_ = static_cast<uint32_t>(len > length - pos ? length - pos : len);
    }
    store();
    return size_;
}

// Repeated calls walk through the matches, and at the current mark only a longer string counts as
// new. For "=" and "=>" in "a=>b" the calls give mark 1 size 1, then mark 1 size 2, then 0 with
// the mark at the end.
uint32_t Probe::scan(const std::vector<std::string>& strings, bool wrap) {
    requireLive(kScanVoid);
    size_t from = mark_;
    while (true) {
        const Hit hit = findFirst(*text_, start_, end_, strings, from);
        if (hit.strings.empty()) {
            if (!wrap) {
                return setMatch(std::string::npos, 0);
            }
            // Wrapping searches again from the window start and accepts the first listed string
            // found there, even if it is the current match.
            const Hit first = findFirst(*text_, start_, end_, strings, 0);
            if (first.strings.empty()) {
                return setMatch(std::string::npos, 0);
            }
            return setMatch(first.position, first.strings.front()->size());
        }
        for (const std::string* s : hit.strings) {
            if (s->size() > size_ || hit.position > mark_) {
                return setMatch(hit.position, s->size());
            }
        }
        from = hit.position + 1;
    }
}

// Each character becomes a string of its own. Null or empty chars leave nothing to find, so the
// mark goes to the end and the result is 0.
uint32_t Probe::scan(const char* chars, bool wrap) {
    std::vector<std::string> strings;
    for (const char* c = chars; c != nullptr && *c != '\0'; ++c) {
        strings.emplace_back(1, *c);
    }
    return scan(strings, wrap);
}

uint32_t Probe::scan(char c, bool wrap) {
    return scan(std::vector<std::string>{std::string(1, c)}, wrap);
}

void Probe::nextScan() {
    requireLive(kNextScanVoid);
    // With both at 0 the new window would start where this one does, and a loop over windows would
    // make no progress.
    if (mark_ == 0 && size_ == 0) {
        VeltraCorelib::ParamStream parameters;
        parameters << static_cast<uint64_t>(start_) << static_cast<uint64_t>(end_)
                   << static_cast<uint64_t>(mark_) << static_cast<uint64_t>(size_);
        throw Probe_NextScanNotReady("@probe.next-scan.next-scan-not-ready{Probe is not ready to "
                                     "make a new scan. (start=%, end=%, mark=%, size=%}",
                                     parameters);
    }
    // Allocated before the ring is touched, so a failure leaves the later windows in place.
    std::shared_ptr<ProbeNode> node;
    try {
        node = std::make_shared<ProbeNode>();
    } catch (const std::bad_alloc&) {
        throw Probe_OutOfMemory(kOutOfMemory);
    }
    // In "a,b" a scan for ',' leaves mark 1 and size 1, so the next window starts at 2 and holds
    // b. The clamp is needed because the one-character scan can keep size 1 with the mark already
    // at the end.
    const uint64_t from = static_cast<uint64_t>(start_) + mark_ + size_;
    node->start = from > end_ ? end_ : static_cast<uint32_t>(from);
    node->end = end_;
    // Scanning on from an earlier window drops the windows after it, and handles on those become
    // void.
    while (node_->next != ring_->sentinel) {
        unlink(node_->next);
    }
    node->linked = true;
    // The new node takes its share of the sentinel before node_->next is overwritten.
    node->next = node_->next;
    node->prev = node_.get();
    node->next->prev = node.get();
    node_->next = node;
    load(node);
}

void Probe::next() {
    requireLive(kNextVoid);
    const std::shared_ptr<ProbeNode> following = node_->next;
    if (following == ring_->sentinel) {
        throw Probe_NoMoreProbe("@probe.next.no-more-probe{No more probe available!}");
    }
    load(following);
}

void Probe::prev() {
    requireLive(kPrevVoid);
    ProbeNode* preceding = node_->prev;
    if (preceding == ring_->sentinel.get()) {
        throw Probe_NoMoreProbe("@probe.prev.no-more-probe{No more probe available!}");
    }
    // The owning link to the preceding node lives in the node before it.
    load(preceding->prev->next);
}

void Probe::forceErase() {
    requireLive(kForceEraseVoid);
    // Fetched first, as unlink clears the link. Erasing the last node makes this handle void even
    // when earlier nodes remain.
    const std::shared_ptr<ProbeNode> following = node_->next;
    unlink(node_);
    if (following == ring_->sentinel) {
        clear();
        return;
    }
    load(following);
}

void Probe::rforceErase() {
    requireLive(kRforceEraseVoid);
    // The previous node is looked up before unlink clears the way to it. Erasing the first node
    // makes this handle void even when later nodes remain.
    ProbeNode* preceding = node_->prev;
    const std::shared_ptr<ProbeNode> previous =
        preceding == ring_->sentinel.get() ? nullptr : preceding->prev->next;
    unlink(node_);
    if (!previous) {
        clear();
        return;
    }
    load(previous);
}

// Keeps the first node, so unlike rforceErase it does not turn this handle void.
void Probe::rerase() {
    requireLive(kReraseVoid);
    if (node_->prev == ring_->sentinel.get()) {
        return;
    }
    rforceErase();
}

void Probe::requireLive(const char* message) const {
    if (isVoid()) {
        throw Probe_ProbeIsVoid(message);
    }
}

// Copies the fields, so another handle on the same node does not see later scans until it loads
// the node again.
void Probe::load(const std::shared_ptr<ProbeNode>& node) {
    node_ = node;
    text_ = &ring_->text;
    start_ = node->start;
    end_ = node->end;
    mark_ = node->mark;
    size_ = node->size;
}

void Probe::store() const {
    node_->mark = mark_;
    node_->size = size_;
}

// Gives up the share in the ring too, which destroys the ring and its text if this was the last
// handle.
void Probe::clear() {
    *this = Probe();
}

void Probe::unlink(const std::shared_ptr<ProbeNode>& node) {
    // Keep the node alive until its links are fixed: its owner releases it here.
    const std::shared_ptr<ProbeNode> keep = node;
    // From here on only keep is used, because nextScan passes node_->next itself, the very link
    // that the next step overwrites.
    ProbeNode* preceding = keep->prev;
    preceding->next = keep->next;
    keep->next->prev = preceding;
    keep->next.reset();
    keep->prev = nullptr;
    keep->linked = false;
}

} // namespace Veltra
