// Feeds arbitrary bytes to the configuration reader as a configuration file,
// then reads every entry the input names through each typed getter. The reader
// logs at every debug level, and its messages are filled in as the logger
// would, so the texts built from the input are exercised too.
#include "shared/library/common/ConfReader.h"
#include "shared/library/common/LogSink.h"
#include "shared/library/logger/LogCommons.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace {

const std::size_t MAX_KEYS = 200;

class FormattingSink : public Veltra::LogSink {
public:
    bool log(int, int, const Veltra::ParamStream& params) override {
        std::string text = "%s %s %i %d %%";
        Veltra::LogCommons::formatMessage(text, params.getText());
        return !text.empty();
    }
    bool debug(int, const std::string& text) override { return !text.empty(); }
    bool wantsDebug(int) const override { return true; }
};

// Words of the input that could be dotted keys.
std::vector<std::string> candidateKeys(const std::string& text) {
    std::vector<std::string> keys;
    std::string word;
    for (const char ch : text) {
        const unsigned char code = static_cast<unsigned char>(ch);
        if (std::isalnum(code) || ch == '.' || ch == '-' || ch == '_' || code >= 0x80) {
            word += ch;
            continue;
        }
        if (!word.empty() && keys.size() < MAX_KEYS) {
            keys.push_back(word);
        }
        word.clear();
    }
    if (!word.empty() && keys.size() < MAX_KEYS) {
        keys.push_back(word);
    }
    return keys;
}

void readEveryType(const Veltra::ConfReader& reader, const std::string& key) {
    std::string text;
    bool flag = false;
    long number = 0;
    Veltra::TimeSpan span;
    reader.getString(key, text, true, true);
    reader.getBool(key, flag);
    reader.getInteger(key, number);
    reader.getDirName(key, text);
    reader.getFileName(key, text);
    reader.getTimeSpan(key, span);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Veltra::ConfReader reader{Veltra::SmartPointer<Veltra::LogSink>(new FormattingSink())};
    reader.buildFromText(text, "fuzz.conf");
    std::size_t visited = 0;
    for (const std::string& key : candidateKeys(text)) {
        std::list<std::string> children;
        readEveryType(reader, key);
        reader.getSubObjects(key, children);
        for (const std::string& child : children) {
            if (++visited > MAX_KEYS) {
                return 0;
            }
            readEveryType(reader, key + "." + child);
        }
    }
    return 0;
}
