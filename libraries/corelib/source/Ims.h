#pragma once

#include "libraries/corelib/source/Exception.h"
#include "libraries/corelib/source/ThreadLock.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace VeltraCorelib {

class ImsAgent;
class ImsMessage;

// The process-wide in-process message bus. Hooks live in three tables delivered in
// order 0, 1, 2; within a table by glob triple, then by hook id. Delivery runs
// outside the lock on the hooks collected under it, so handlers may set or remove
// hooks and send messages themselves.
class Ims {
public:
    VELTRA_NESTED_EXCEPTION(Hook_Duplicate)
    VELTRA_NESTED_EXCEPTION(Ims_OutOfMemory)

    static const char* const hookDuplicateMessage;
    static const char* const outOfMemoryMessage;

    Ims(const Ims&) = delete;
    Ims& operator=(const Ims&) = delete;
    virtual ~Ims();

    // The bus, created on first use and kept until the process ends.
    static Ims* instance();

    // Table 0 and 1 as given, any other number table 2. Ids are never reused.
    uint64_t setMessageHook(ImsAgent* agent, bool once, const std::string& generalGlob,
                            const std::string& groupGlob, const std::string& messageGlob,
                            int32_t table);
    bool removeHook(uint64_t hookId);
    // Removes every hook of the agent; the number removed.
    size_t removeAgentHooks(const ImsAgent* agent);
    // True when at least one hook handled the message.
    bool dispatch(ImsMessage& message);

    // Whether any hook matches a message of these types.
    bool hasReceiver(const std::string& generalType, const std::string& groupType,
                     const std::string& messageType);
    // Changes whenever a hook is set or removed.
    uint64_t getGeneration() const { return generation_.load(); }
    size_t hookCount();

private:
    struct Triple {
        std::string general;
        std::string group;
        std::string message;
        bool operator<(const Triple& other) const;
        bool matches(const ImsMessage& message) const;
        bool matches(const std::string& generalType, const std::string& groupType,
                     const std::string& messageType) const;
    };
    struct Hook {
        ImsAgent* agent = nullptr;
        Triple globs;
        bool once = false;
        int32_t table = 2;
    };
    using Table = std::map<Triple, std::set<uint64_t>>;

    Ims();
    static Ims* create();
    std::vector<uint64_t> matchingHooks(int32_t table, const ImsMessage& message);
    bool findHook(uint64_t hookId, Hook& hook);
    void eraseLocked(std::map<uint64_t, Hook>::iterator position);

    std::map<uint64_t, Hook> hooks_;
    Table tables_[3];
    uint64_t nextId_ = 1;
    std::atomic<uint64_t> generation_{1};
    ThreadLock lock_;
};

} // namespace VeltraCorelib
