/*
 * Supplies the groundwork for a converter: it takes a file name or ready text, brings the text in
 * and prepares the tree that a derived parse() fills. The flag hasText_ links the setters to
 * loadFileText() and decides whether the disk is read. setupRootFileNode() has to run before
 * addLicenseSectionsNodes(), because the sections hang from the root it leaves in current_.
 * Running the pair again for a further file extends the same tree.
 */
#include "IDataConverter.h"

#include "libraries/corelib/source/FileTools.h"
#include "libraries/corelib/source/StringTools.h"

#include <cstdint>

namespace Veltra {

namespace {

VeltraCorelib::ParamStream fileParameter(const std::string& fileName) {
    VeltraCorelib::ParamStream parameters;
    parameters << fileName;
    return parameters;
}

std::string timeText(int64_t value) {
    return VeltraCorelib::StringTools::toString(static_cast<uint64_t>(value));
}

} // namespace

IDataConverter::DataConverter_OutOfMemory::DataConverter_OutOfMemory(const std::string& message)
    : Exception(message) {
    setTypeName("DataConverter_OutOfMemory");
}

IDataConverter::DataConverter_FileNotExists::DataConverter_FileNotExists(
    const std::string& message, const VeltraCorelib::ParamStream& parameters)
    : Exception(message, parameters) {
    setTypeName("DataConverter_FileNotExists");
}

IDataConverter::RootNode_NotSetup::RootNode_NotSetup(const std::string& message)
    : Exception(message) {
    setTypeName("RootNode_NotSetup");
}

IDataConverter::IDataConverter() : logger_("IDataCvtr") {}

IDataConverter::~IDataConverter() = default;

void IDataConverter::setFileName(const std::string& fileName) {
    fileName_ = fileName;
    fileText_.clear();
    hasText_ = false;
}

void IDataConverter::setFileText(const std::string& text) {
    fileText_ = text;
    hasText_ = true;
}

void IDataConverter::loadFileText() {
    // The file has to exist even when its text was handed in, so given text does not replace a
    // real path.
    requireFile();
    if (hasText_) {
        return;
    }
    if (!VeltraCorelib::FileTools::readFile(fileName_, fileText_)) {
        throw DataConverter_FileNotExists(
            "@data-converter.load-file-text.file-not-readable{Cannot parse. File \"%\" cannot "
            "be read!}",
            fileParameter(fileName_));
    }
    // Marks the text as present, so a second call for the same file name does not read the disk
    // again.
    hasText_ = true;
}

void IDataConverter::requireFile() const {
    if (!VeltraCorelib::FileTools::exists(fileName_)) {
        throw DataConverter_FileNotExists("@data-converter.setup-root-file-node.file-not-exists{"
                                          "Cannot parse. File \"%\" does not exists!}",
                                          fileParameter(fileName_));
    }
}

void IDataConverter::setupRootFileNode() {
    if (logger_.isEnabled(VeltraCorelib::Logger::Info)) {
        logger_.info("IDataConverter::setupRootFileNode: Creating root node for file \"%\"",
                     fileParameter(fileName_));
    }
    // Checked before current_ is touched, so a missing file leaves the tree as it was.
    requireFile();
    current_.root();
    if (current_.isVoid()) {
        current_ = Node::createRoot(fileName_);
    } else {
        // A further file joins the existing root: after "a.lic", adding "b.lic" renames the root
        // to "a.lic;b.lic" and keeps its children.
        current_.renameRoot(current_.getName() + ";" + fileName_);
    }
    // Both times are those of the file named last, also when the root name lists several files.
    current_.setAttribute("last-modified",
                          timeText(VeltraCorelib::FileTools::getModificationTime(fileName_)));
    current_.setAttribute("created",
                          timeText(VeltraCorelib::FileTools::getCreationTime(fileName_)));
}

void IDataConverter::addLicenseSectionsNodes() {
    if (logger_.isEnabled(VeltraCorelib::Logger::Trace)) {
        logger_.trace("IDataConverter::addLicenseSectionsNodes: Adding children to node \"%\"",
                      fileParameter(current_.getName()));
    }
    if (current_.isVoid()) {
        throw RootNode_NotSetup("@data-converter.setup-file-node.root-node-not-setup{There is no "
                                "root node setup where this child can be added.}");
    }
    for (const char* section : {"servers", "vendors", "packages", "increments"}) {
        // Sections left by an earlier file are kept, so entries of several files share one
        // "servers" node instead of getting one per file.
        if (current_.find(section).empty()) {
            current_.addChild(section);
        }
    }
}

} // namespace Veltra
