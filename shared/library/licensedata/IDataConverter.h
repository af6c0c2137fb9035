#pragma once

#include "Node.h"

#include "libraries/corelib/source/Exception.h"
#include "libraries/corelib/source/Logger.h"

#include <string>

namespace Veltra {

// Reads one kind of data file into a Node tree: one root per converter (named by
// the file, or by all files joined with ";" when several are added) with the
// sections "servers", "vendors", "packages" and "increments". The converter owns
// its tree together with any handle taken from it: destroying the converter never
// invalidates a tree that a caller still holds.
class IDataConverter {
public:
    class DataConverter_OutOfMemory : public VeltraCorelib::Exception {
    public:
        explicit DataConverter_OutOfMemory(const std::string& message);
    };
    class DataConverter_FileNotExists : public VeltraCorelib::Exception {
    public:
        DataConverter_FileNotExists(const std::string& message,
                                    const VeltraCorelib::ParamStream& parameters);
    };
    class RootNode_NotSetup : public VeltraCorelib::Exception {
    public:
        explicit RootNode_NotSetup(const std::string& message);
    };

    IDataConverter();
    IDataConverter(const IDataConverter&) = delete;
    IDataConverter& operator=(const IDataConverter&) = delete;
    virtual ~IDataConverter();

    virtual void parse() = 0;

    // The full path of the file to parse next. Setting it drops any text given
    // before, so parse() reads the new file unless setFileText() follows.
    void setFileName(const std::string& fileName);
    const std::string& getFileName() const { return fileName_; }
    // The whole content of the file, when the caller has read it already.
    void setFileText(const std::string& text);
    const std::string& getFileText() const { return fileText_; }

protected:
    // Reads the named file into the file text unless a text was given; a missing or
    // unreadable file raises DataConverter_FileNotExists.
    void loadFileText();
    // DataConverter_FileNotExists when the named file is missing.
    void requireFile() const;
    void setupRootFileNode();
    void addLicenseSectionsNodes();

    std::string fileName_;
    std::string fileText_;
    bool hasText_ = false;
    // The root of the tree between operations.
    Node current_;
    VeltraCorelib::Logger logger_;
};

} // namespace Veltra
