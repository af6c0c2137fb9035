// Feeds arbitrary bytes to the patcher as a collector's source file: written to a
// file and loaded as the patcher loads it, then grouped with a fixed set of sources,
// named and patched into small component files. The first byte chooses the settings
// (name case, fully qualified names, product-name format, product rules); the rest
// is the file. The entries must be those of the file's lines, and what the patch
// would save must read again, keep every object that was not generated, and come
// out the same on the next run.
#include "fuzz/BrackwenFuzzing.h"

#include "libraries/platform/source/FileSystem.h"
#include "shared/library/common/ConfReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

namespace {

using namespace BrackwenFuzzing;

// One file rewritten for every input: small, and never a new name.
class SourceFile {
public:
    SourceFile() : path_(VeltraPlatform::FileSystem::tempName("brackwen_source_fuzz") + ".conf") {}
    ~SourceFile() { std::remove(path_.c_str()); }

    const std::string& write(const std::string& bytes) const {
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << bytes;
        return path_;
    }

private:
    std::string path_;
};

std::string settingsText(std::uint8_t options) {
    static const char* const cases[] = {"lower", "upper", "capitalized", "Title"};
    std::string text = "brackwen (String) = \"\" {\n"
                       "    product-name () = \"\" {\n"
                       "        case (String) = \"" +
                       std::string(cases[options & 3]) + "\" { }\n";
    if ((options & 8) != 0) {
        text += "        format (String) = \"%collectorhost%:%vendor%@%servers+ports%\" { }\n"
                "        servers-separator (String) = \" + \" { }\n";
    }
    text += "    }\n";
    if ((options & 4) != 0) {
        text += "    use-fqdn-names (Bool) = \"true\" { }\n";
    }
    if ((options & 16) != 0) {
        text += "    fixed-configuration () = \"\" { flex () = \"\" {\n"
                "        lmutil (String) = \"/opt/fixed/lmutil\" { }\n"
                "        interval (String) = \"P10M\" { } } }\n"
                "    product-configuration () = \"\" { flex () = \"\" {\n"
                "        forced () = \"\" { product-name (String) = \"*a*b*\" { }\n"
                "            details () = \"\" { lmutil (String) = \"!/opt/forced/lmutil\" { }\n"
                "                status-argument (String) = \" -c $license -S %vendor% \" { }\n"
                "                token-based (String) = \"false\" { } } }\n"
                "        any () = \"\" { product-name (String) = \"?*\" { }\n"
                "            details () = \"\" { offset (String) = \"P1M\" { } } }\n"
                "    } }\n";
    }
    return text + "}\n";
}

// The settings of the options, each read once.
void configure(PatchRun& run, std::uint8_t options) {
    static std::map<std::uint8_t, Veltra::SmartPointer<Veltra::ConfReader>> readers;
    const std::uint8_t key = options & 31;
    Veltra::SmartPointer<Veltra::ConfReader>& reader = readers[key];
    if (reader.isNull()) {
        reader = Veltra::SmartPointer<Veltra::ConfReader>(new Veltra::ConfReader());
        reader->buildFromText(settingsText(key), "brackwen.conf");
    }
    Brackwen& patcher = run.patcher();
    patcher.useConfiguration(reader);
    patcher.readPatchOptions();
    patcher.readFixedConfiguration();
    patcher.readProductConfiguration();
    patcher.readProductNameSettings();
}

std::string entriesText(const Brackwen::Source& source) {
    std::string text;
    for (const auto& entry : source.getEntries()) {
        text += "[" + entry.first + "]=[" + entry.second + "]\n";
    }
    return text;
}

void loadAndCheck(PatchRun& run, const std::string& path, const std::string& bytes) {
    run.patcher().loadSource(path, FLEX);
    const Brackwen::Sources& sources = run.patcher().getSources();
    const Brackwen::Sources::const_iterator loaded = sources.find(Brackwen::Source(FLEX, path));
    if (loaded == sources.end()) {
        fail("a readable source file was not loaded", bytes);
    }
    const Brackwen::Source expected = sourceOf(path, bytes);
    if (loaded->getEntries() != expected.getEntries()) {
        fail("the entries are not those of the file's lines",
             "loaded:\n" + entriesText(*loaded) + "expected:\n" + entriesText(expected));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const SourceFile file;
    if (size == 0) {
        return 0;
    }
    const std::uint8_t options = data[0];
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string& path = file.write(bytes);

    PatchRun first;
    configure(first, options);
    loadAndCheck(first, path, bytes);
    for (const Component& component : components()) {
        if (!first.addFile(component, component.fixedText).kept) {
            fail("a fixed component file was refused", component.fixedText);
        }
    }
    first.run(fixedSources());
    checkNextRun(first, [&](PatchRun& next) {
        configure(next, options);
        next.patcher().loadSource(path, FLEX);
    });
    return 0;
}
