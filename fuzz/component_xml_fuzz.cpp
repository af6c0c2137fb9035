// Feeds arbitrary bytes to the patcher as a component XML file. The file stands in
// for the component its top object names (tolvane when none), beside small files of
// the other two; the patch step runs over a fixed set of sources, and what it would
// save is checked: it reads again, keeps every object that was not generated, and
// the next run writes the same text. A file the patcher refuses is never saved.
#include "fuzz/BrackwenFuzzing.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using namespace BrackwenFuzzing;

const Component& componentOf(ComponentXml::Document* document) {
    Element* top = document == nullptr ? nullptr : ComponentXml::topObject(*document);
    const std::string name = top == nullptr ? std::string() : ComponentXml::getName(top);
    for (const Component& component : components()) {
        if (name == component.topName) {
            return component;
        }
    }
    return components().back();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string refusal;
    std::unique_ptr<ComponentXml::Document> document = ComponentXml::parseDocument(bytes, refusal);
    const Component& fuzzed = componentOf(document.get());

    PatchRun first;
    first.addFile(fuzzed, bytes, std::move(document), refusal, false);
    for (const Component& component : components()) {
        if (&component != &fuzzed && !first.addFile(component, component.fixedText).kept) {
            fail("a fixed component file was refused", component.fixedText);
        }
    }
    first.run(fixedSources());
    if (!first.outcome(fuzzed).kept) {
        return 0;
    }
    checkNextRun(first, [](PatchRun&) {});
    return 0;
}
