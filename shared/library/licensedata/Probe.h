#pragma once

#include "libraries/corelib/source/Exception.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Veltra {

struct ProbeNode;
struct ProbeRing;

// A scan cursor: a window on a shared text with the current match and the
// delimiter that ended it. Every scan position is a node of a ring, so a parser
// can step back over tokens already found and forward again without rescanning.
// A Probe is a value copy of one node; operations that change the match write it
// back into that node.
//
// The ring (its text and nodes) is owned by the probes on it: it lives as long as
// any probe holds it, and the last one to let go frees it. A node erased through
// one probe stays valid, but unlinked, for any other copy that still holds it;
// such a copy behaves like a void probe.
class Probe {
public:
    class Probe_OutOfMemory : public VeltraCorelib::Exception {
    public:
        explicit Probe_OutOfMemory(const std::string& message);
    };
    class Probe_ProbeIsVoid : public VeltraCorelib::Exception {
    public:
        explicit Probe_ProbeIsVoid(const std::string& message);
    };
    class Probe_NoMoreProbe : public VeltraCorelib::Exception {
    public:
        explicit Probe_NoMoreProbe(const std::string& message);
    };
    class Probe_NextScanNotReady : public VeltraCorelib::Exception {
    public:
        Probe_NextScanNotReady(const std::string& message,
                               const VeltraCorelib::ParamStream& parameters);
    };

    // A void probe: no text.
    Probe();
    Probe(const Probe& other);
    Probe& operator=(const Probe& other);
    virtual ~Probe();

    // A new ring over a copy of the text with one node over the whole text; an
    // empty text gives a void probe.
    static Probe create(const std::string& text);

    bool isVoid() const;
    // start + mark == end.
    bool atEnd() const;
    uint32_t getStart() const { return start_; }
    uint32_t getEnd() const { return end_; }
    uint32_t getMark() const { return mark_; }
    uint32_t getSize() const { return size_; }

    // The match: the text from start of length mark.
    std::string match() const;
    // The last character of the match; '\0' when the match is empty.
    char lastOfMatch() const;
    // The delimiter after the match; "" at the end or when size is 0.
    std::string rest() const;
    std::string window() const;
    // A copy of the following node, or a void probe when there is none.
    Probe peekNext() const;
    // Whether a node precedes this one in the ring.
    bool hasPrev() const;

    // One-character step: the match grows by one when a one-character delimiter
    // was pending; the delimiter becomes one character.
    bool scan();
    // One-character step back; returns the new size.
    uint32_t rscan();
    // count 0: no delimiter; npos: the match runs to the end of the window;
    // otherwise the match grows by count (not beyond the window). Returns size.
    uint32_t scan(const size_t& count);
    // pos npos: the match becomes the whole window with no delimiter.
    uint32_t setMatch(size_t pos, size_t len);
    // Search for the earliest of the strings (ties: list order, then a longer
    // string at the same place on a repeated scan). Returns the new size, 0 when
    // nothing was found.
    uint32_t scan(const std::vector<std::string>& strings, bool wrap);
    uint32_t scan(const char* chars, bool wrap);
    uint32_t scan(char c, bool wrap);

    // Opens a new node after the match and its delimiter, dropping any nodes ahead.
    void nextScan();
    void next();
    void prev();
    // Unlink this node and move onto the following (preceding) one, or become void.
    void forceErase();
    void rforceErase();
    // rforceErase unless this is the first node of the ring.
    void rerase();

private:
    Probe(const std::shared_ptr<ProbeRing>& ring, const std::shared_ptr<ProbeNode>& node);

    void requireLive(const char* message) const;
    void load(const std::shared_ptr<ProbeNode>& node);
    void store() const;
    void clear();
    uint32_t windowLength() const { return end_ - start_; }
    void unlink(const std::shared_ptr<ProbeNode>& node);

    std::shared_ptr<ProbeRing> ring_;
    std::shared_ptr<ProbeNode> node_;
    const std::string* text_ = nullptr;
    uint32_t start_ = 0;
    uint32_t end_ = 0;
    uint32_t mark_ = 0;
    uint32_t size_ = 0;
};

} // namespace Veltra
