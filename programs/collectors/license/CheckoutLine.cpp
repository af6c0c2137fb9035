#include "CheckoutLine.h"

#include "StatusTextReader.h"
#include "UserUsage.h"

#include <algorithm>
#include <cstring>

namespace Veltra {

namespace {

using Text = StatusTextReader;

constexpr std::size_t npos = std::string_view::npos;

bool isWordSpace(char ch) {
    return ch == ' ' || ch == '\t';
}

// The next blank-separated word of text, which moves past it; empty at the end.
std::string_view takeWord(std::string_view& text) {
    const char* at = text.data();
    const char* const end = at + text.size();
    while (at != end && isWordSpace(*at)) {
        ++at;
    }
    const char* const start = at;
    // Printable characters end no word: one test each for nearly all of them.
    while (at != end && (static_cast<unsigned char>(*at) > ' ' || !isWordSpace(*at))) {
        ++at;
    }
    text = std::string_view(at, static_cast<std::size_t>(end - at));
    return std::string_view(start, static_cast<std::size_t>(at - start));
}

// Host names compare without regard to case; the programs keep the "C" locale,
// whose lower case is that of ASCII letters alone.
char asciiLower(char ch) {
    return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
}

// The word at index, or an empty view.
std::string_view wordAt(std::string_view text, std::size_t index) {
    std::string_view word = takeWord(text);
    for (std::size_t i = 0; i < index && !word.empty(); ++i) {
        word = takeWord(text);
    }
    return word;
}

// Where the last ch before `end` stands; npos when there is none.
std::size_t lastBefore(std::string_view text, char ch, std::size_t end) {
    const void* found = ::memrchr(text.data(), ch, std::min(end, text.size()));
    return found == nullptr
               ? npos
               : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
}

// Where the last "(v" starts; npos when there is none.
std::size_t findVersion(std::string_view head) {
    for (std::size_t at = head.size(); (at = lastBefore(head, '(', at)) != npos;) {
        if (at + 1 < head.size() && head[at + 1] == 'v') {
            return at;
        }
    }
    return npos;
}

// Where ch first stands in a short text; npos when it does not. Words of a few
// bytes are looked through faster than a call of memchr sets up.
std::size_t shortFind(std::string_view text, char ch) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == ch) {
            return at;
        }
    }
    return npos;
}

// "a<separator>b" with a and b non-empty numbers.
bool readPair(std::string_view text, char separator, int& first, int& second) {
    const std::size_t at = shortFind(text, separator);
    if (at == npos || at == 0 || at + 1 >= text.size()) {
        return false;
    }
    first = Text::leadingNumber(std::string_view(text.data(), at));
    second = Text::leadingNumber(std::string_view(text.data() + at + 1, text.size() - at - 1));
    return true;
}

} // namespace

const char* const CheckoutLine::INVALID_NAME = "_invalid_";

bool CheckoutLine::hasServerDetails(std::string_view line) {
    return Text::contains(line, "), ") || Text::contains(line, ") queued");
}

CheckoutLine::Result CheckoutLine::parse(std::string_view line, bool tokenBased) {
    reset();
    const std::size_t serverEnd = findServerEnd(line);
    if (serverEnd == npos) {
        return NO_SERVER_DETAILS;
    }
    const std::size_t serverStart = lastBefore(line, '(', serverEnd);
    if (serverStart == npos) {
        return NO_SERVER_DETAILS;
    }
    readServerPart(line.substr(serverStart + 1, serverEnd - serverStart - 1));

    const std::string_view head = Text::trimRight(line.substr(0, serverStart));
    const std::size_t versionStart = findVersion(head);
    std::string_view names = head;
    if (versionStart != npos) {
        const std::size_t versionEnd = head.find(')', versionStart);
        version = versionEnd == npos
                      ? head.substr(versionStart + 2)
                      : head.substr(versionStart + 2, versionEnd - versionStart - 2);
        names = head.substr(0, versionStart);
    }
    readNames(names, tokenBased);

    std::string_view rest = line.substr(serverEnd + 1);
    if (!rest.empty() && rest.front() == ',') {
        rest.remove_prefix(1);
    }
    rest = Text::trim(rest);
    if (Text::contains(rest, "queued")) {
        readCount(rest);
        return PARSED;
    }
    const std::size_t comma = rest.find(',');
    if (!readStart(rest.substr(0, comma))) {
        return BAD_START_TIME;
    }
    readCount(comma == npos ? std::string_view() : rest.substr(comma + 1));
    return PARSED;
}

void CheckoutLine::reset() {
    user = host = token = version = serverHost = std::string_view();
    displayWords.clear();
    displayFromHost = false;
    serverPort = 0;
    handle = 0;
    hasStart = false;
    month = day = hour = minute = 0;
    state = STATE_USED;
    count = 1;
}

// The ')' that closes the server part. A suffix after the start time may hold
// "), " itself ("(linger: N), PID: M"), so the start time is looked for first,
// then a queued mark, then any "), ". One pass from the end finds the last of each.
std::size_t CheckoutLine::findServerEnd(std::string_view line) {
    std::size_t queued = npos;
    std::size_t comma = npos;
    for (std::size_t at = line.size(); (at = lastBefore(line, ')', at)) != npos;) {
        if (Text::startsWith(line.substr(at), "), start")) {
            return at;
        }
        if (queued == npos && Text::startsWith(line.substr(at), ") queued")) {
            queued = at;
        } else if (comma == npos && Text::startsWith(line.substr(at), "), ")) {
            comma = at;
        }
    }
    return queued != npos ? queued : comma;
}

// "server/port handle"; a part without '/' names the server and the handle only.
void CheckoutLine::readServerPart(std::string_view inner) {
    inner = Text::trim(inner);
    const std::size_t slash = inner.find('/');
    std::string_view afterServer;
    if (slash != std::string_view::npos) {
        serverHost = inner.substr(0, slash);
        afterServer = inner.substr(slash + 1);
        const std::size_t blank = afterServer.find(' ');
        const std::string_view port = afterServer.substr(0, blank);
        const std::int32_t value = Text::leadingNumber(port);
        serverPort = value <= 0xFFFF ? static_cast<std::uint16_t>(value) : 0;
        afterServer =
            blank == std::string_view::npos ? std::string_view() : afterServer.substr(blank + 1);
    } else {
        const std::size_t blank = inner.find(' ');
        serverHost = inner.substr(0, blank);
        afterServer = blank == std::string_view::npos ? std::string_view() : inner.substr(blank);
    }
    handle = Text::leadingNumber(afterServer);
}

// Two words name the user and the host only. With more, a plain checkout's display
// runs from the host on with every ':' made '_'; a token-based one's is the words
// after the host, less the "<user>:<token>" word.
void CheckoutLine::readNames(std::string_view names, bool tokenBased) {
    const std::string_view all = names;
    user = takeWord(names);
    host = takeWord(names);
    if (host.empty()) {
        user = host = INVALID_NAME;
        displayWords = INVALID_NAME;
        return;
    }
    if (tokenBased) {
        token = findToken(names);
    }
    displayFromHost = !tokenBased;
    std::size_t count = 2;
    std::string_view beforeLast = user;
    std::string_view last = host;
    for (std::string_view word = takeWord(names); !word.empty(); word = takeWord(names)) {
        ++count;
        beforeLast = last;
        last = word;
        if (!token.empty() && word.data() + word.size() == token.data() + token.size()) {
            continue;
        }
        if (!displayWords.empty()) {
            displayWords += ' ';
        }
        displayWords.append(word.data(), word.size());
    }
    if (count >= 4 && isSameHost(beforeLast, last)) {
        readUserBeforeHost(all, beforeLast, last);
    }
    if (!tokenBased) {
        std::replace(displayWords.begin(), displayWords.end(), ':', '_');
    }
}

bool CheckoutLine::isSameHost(std::string_view first, std::string_view second) {
    if (first.size() != second.size()) {
        return false;
    }
    for (std::size_t at = 0; at < first.size(); ++at) {
        if (asciiLower(first[at]) != asciiLower(second[at])) {
            return false;
        }
    }
    return true;
}

// Windows clients print the host twice after a user name that may hold blanks:
// "Jane Roe WS-01 WS-01". The host is the first of the two, the user the words
// before it joined by one blank, the display the host and the second.
void CheckoutLine::readUserBeforeHost(std::string_view names, std::string_view printedHost,
                                      std::string_view again) {
    joinedUser_.clear();
    for (std::string_view word = takeWord(names); word.data() != printedHost.data();
         word = takeWord(names)) {
        if (!joinedUser_.empty()) {
            joinedUser_ += ' ';
        }
        joinedUser_.append(word.data(), word.size());
    }
    user = joinedUser_;
    host = printedHost;
    displayWords.assign(again.data(), again.size());
}

std::string CheckoutLine::display() const {
    return UserUsage::joinDisplay(host, displayWords, displayFromHost);
}

// The token of the first display word "<user>:<token>" with a non-empty token.
std::string_view CheckoutLine::findToken(std::string_view words) const {
    for (std::string_view word = takeWord(words); !word.empty(); word = takeWord(words)) {
        if (word.size() > user.size() + 1 && word.substr(0, user.size()) == user &&
            word[user.size()] == ':') {
            return word.substr(user.size() + 1);
        }
    }
    return std::string_view();
}

// "start <day name> <month>/<day> <hour>:<minute>", anything after it ignored.
bool CheckoutLine::readStart(std::string_view text) {
    if (takeWord(text) != "start" || takeWord(text).empty()) {
        return false;
    }
    if (!readPair(takeWord(text), '/', month, day) ||
        !readPair(takeWord(text), ':', hour, minute)) {
        return false;
    }
    hasStart = true;
    return true;
}
// The count text: "N license(s)" or "queued for N license(s)"; "(linger: ...)"
// and "PID: N" items carry no count.
void CheckoutLine::readCount(std::string_view text) {
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        std::string_view item = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        const std::size_t linger = item.find("(linger");
        item = Text::trim(item.substr(0, linger));
        if (item.empty() || Text::startsWith(item, "PID:")) {
            continue;
        }
        if (Text::contains(item, "queued")) {
            state = STATE_QUEUED;
            const std::string_view number = wordAt(item, 2);
            count = number.empty() ? 1 : Text::leadingNumber(number);
            return;
        }
        if (Text::contains(item, "license")) {
            state = STATE_USED;
            count = Text::leadingNumber(item);
            return;
        }
        state = STATE_UNKNOWN;
        count = 1;
        return;
    }
}

} // namespace Veltra
