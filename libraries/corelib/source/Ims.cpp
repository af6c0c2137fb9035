/*
 * Keeps the hooks that agents register with glob patterns and hands each message to the agents
 * whose patterns match. A hook is recorded twice, by id in hooks_ and by its three globs in one of
 * the tables, and setMessageHook() and eraseLocked() change both together under the bus lock.
 * dispatch() visits tables 0, 1 and 2 in that order, collecting matching ids and looking each one
 * up again before the call. The lock covers these lookups but not the agent's handler.
 */
#include "Ims.h"

#include "libraries/corelib/source/ImsAgent.h"
#include "libraries/corelib/source/ImsMessage.h"
#include "libraries/corelib/source/Logger.h"
#include "libraries/corelib/source/StringTools.h"

#include <new>
#include <tuple>

namespace VeltraCorelib {

namespace {

// Holds the bus lock for one scope; blocking locks always succeed.
class BusLock {
public:
    explicit BusLock(ThreadLock& lock) : lock_(lock) { lock_.lock(true); }
    ~BusLock() { lock_.unlock(); }
    BusLock(const BusLock&) = delete;
    BusLock& operator=(const BusLock&) = delete;

private:
    ThreadLock& lock_;
};

// An empty glob matches any text, so a hook with three empty globs matches every message.
bool globMatches(const std::string& glob, const std::string& text) {
    return glob.empty() || StringTools::matchWildcard(text, glob);
}

// Keeps the index within the three tables: 0 and 1 stand, while -1 or 7 becomes 2.
int32_t tableIndex(int32_t table) {
    return table == 0 || table == 1 ? table : 2;
}

} // namespace

const char* const Ims::hookDuplicateMessage =
    "@ims.hook.duplicate{Trying to set a hook identical to a hook already set};";
const char* const Ims::outOfMemoryMessage = "@out-of-memory{Out of memory};";

// Compares general, then group, then message. Hooks with the same three globs have equal keys and
// share one table entry.
bool Ims::Triple::operator<(const Triple& other) const {
    return std::tie(general, group, message) < std::tie(other.general, other.group, other.message);
}

bool Ims::Triple::matches(const std::string& generalType, const std::string& groupType,
                          const std::string& messageType) const {
    return globMatches(general, generalType) && globMatches(group, groupType) &&
           globMatches(message, messageType);
}

bool Ims::Triple::matches(const ImsMessage& message) const {
    return matches(message.getGeneralType(), message.getGroupType(), message.getMessageType());
}

Ims::Ims() = default;

Ims::~Ims() = default;

Ims* Ims::create() {
    // The nothrow form gives null when memory runs out, so the failure is reported as
    // Ims_OutOfMemory instead of std::bad_alloc.
    Ims* bus = new (std::nothrow) Ims();
    if (bus == nullptr) {
        throw Ims_OutOfMemory(outOfMemoryMessage, Exception::makeSourceTag(__FILE__, __LINE__),
                              ParamStream());
    }
    Logger::installLockTrace();
    return bus;
}

// The bus is never destroyed: agents with static lifetime remove their hooks at exit.
Ims* Ims::instance() {
    // Initialised once even when threads call at the same time. If create() throws, the next call
    // tries again.
    static Ims* bus = create();
    return bus;
}

uint64_t Ims::setMessageHook(ImsAgent* agent, bool once, const std::string& generalGlob,
                             const std::string& groupGlob, const std::string& messageGlob,
                             int32_t table) {
    Hook hook;
    hook.agent = agent;
    hook.globs = Triple{generalGlob, groupGlob, messageGlob};
    hook.once = once;
    hook.table = tableIndex(table);
    BusLock guard(lock_);
    // All three tables are searched, so an agent cannot repeat the same globs even in another
    // table or with a different once setting. Different agents may share them. Globs are compared
    // as text, not by what they match.
    for (const Table& each : tables_) {
        auto entry = each.find(hook.globs);
        if (entry == each.end()) {
            continue;
        }
        for (uint64_t id : entry->second) {
            if (hooks_[id].agent == agent) {
                throw Hook_Duplicate(hookDuplicateMessage,
                                     Exception::makeSourceTag(__FILE__, __LINE__), ParamStream());
            }
        }
    }
    uint64_t id = nextId_++;
    hooks_[id] = hook;
    tables_[hook.table][hook.globs].insert(id);
    // Advances with each hook added, as eraseLocked() does with each one removed.
    generation_.fetch_add(1);
    return id;
}

// The caller must hold the bus lock, and must not use the iterator afterwards.
void Ims::eraseLocked(std::map<uint64_t, Hook>::iterator position) {
    Table& table = tables_[position->second.table];
    auto entry = table.find(position->second.globs);
    if (entry != table.end()) {
        entry->second.erase(position->first);
        // hasReceiver() takes any matching entry as a receiver, so an entry left without ids would
        // make it answer true wrongly.
        if (entry->second.empty()) {
            table.erase(entry);
        }
    }
    // Goes last, because the table clean-up above still reads the hook through this iterator.
    hooks_.erase(position);
    generation_.fetch_add(1);
}

bool Ims::removeHook(uint64_t hookId) {
    BusLock guard(lock_);
    auto found = hooks_.find(hookId);
    if (found == hooks_.end()) {
        return false;
    }
    eraseLocked(found);
    return true;
}

size_t Ims::removeAgentHooks(const ImsAgent* agent) {
    BusLock guard(lock_);
    size_t removed = 0;
    for (auto position = hooks_.begin(); position != hooks_.end();) {
        // Taken before the erase, which invalidates position but leaves the iterators to other
        // hooks usable.
        auto next = std::next(position);
        if (position->second.agent == agent) {
            eraseLocked(position);
            ++removed;
        }
        position = next;
    }
    return removed;
}

// Returns a copy of the ids, so the lock is free again before any agent is called. They come
// grouped by glob triple, not in order of registration. The table must already be 0 to 2.
std::vector<uint64_t> Ims::matchingHooks(int32_t table, const ImsMessage& message) {
    std::vector<uint64_t> ids;
    BusLock guard(lock_);
    for (const auto& entry : tables_[table]) {
        if (entry.first.matches(message)) {
            ids.insert(ids.end(), entry.second.begin(), entry.second.end());
        }
    }
    return ids;
}

// Copies the hook out, so the caller can use it after the lock is released even if the hook is
// removed meanwhile.
bool Ims::findHook(uint64_t hookId, Hook& hook) {
    BusLock guard(lock_);
    auto found = hooks_.find(hookId);
    if (found == hooks_.end()) {
        return false;
    }
    hook = found->second;
    return true;
}

// Handled lets later hooks see the message too, while Consumed ends the walk through this table
// and the remaining ones. The result is true if either was returned at least once.
bool Ims::dispatch(ImsMessage& message) {
    int32_t state = ImsAgent::NotHandled;
    std::vector<uint64_t> oneShots;
    for (int32_t table = 0; table < 3 && state != ImsAgent::Consumed; ++table) {
        for (uint64_t id : matchingHooks(table, message)) {
            if (state == ImsAgent::Consumed) {
                break;
            }
            Hook hook;
            // An earlier handler or another thread may have removed this hook since the ids were
            // collected.
            if (!findHook(id, hook) || hook.agent == nullptr) {
                continue;
            }
            // The bus lock is not held during this call, so the handler can set or remove hooks
            // itself. A hook it adds to a later table can still receive this message; one added to
            // the current table cannot.
            int32_t result = hook.agent->handleHookMessage(id, message);
            // Any other result leaves the state alone, so a later refusal does not undo an earlier
            // Handled.
            if (result == ImsAgent::Handled || result == ImsAgent::Consumed) {
                state = result;
            }
            if (hook.once && state != ImsAgent::NotHandled) {
                oneShots.push_back(id);
            }
        }
    }
    // removeHook() just returns false for a hook that its handler has already removed.
    for (uint64_t id : oneShots) {
        removeHook(id);
    }
    return state != ImsAgent::NotHandled;
}

// Tests patterns only and calls no agent, so true does not promise that the message will be
// handled.
bool Ims::hasReceiver(const std::string& generalType, const std::string& groupType,
                      const std::string& messageType) {
    BusLock guard(lock_);
    for (const Table& table : tables_) {
        for (const auto& entry : table) {
            if (entry.first.matches(generalType, groupType, messageType)) {
                return true;
            }
        }
    }
    return false;
}

size_t Ims::hookCount() {
    BusLock guard(lock_);
    return hooks_.size();
}

} // namespace VeltraCorelib
