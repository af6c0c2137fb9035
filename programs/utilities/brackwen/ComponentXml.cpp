#include "programs/utilities/brackwen/ComponentXml.h"

#include "libraries/platform/source/FileSystem.h"
#include "programs/utilities/brackwen/BrackwenLog.h"
#include "programs/utilities/brackwen/BrackwenMessage.h"
#include "shared/library/common/StringUtils.h"

namespace Veltra {

namespace {

// XML 1.0 allows no control characters but tab, line feed and carriage return; one
// in a source file's value would make the component file unreadable to the tools
// that read it next, so it is left out.
std::string xmlSafe(const std::string& text) {
    std::string safe;
    safe.reserve(text.size());
    for (char ch : text) {
        const unsigned char code = static_cast<unsigned char>(ch);
        if (code < 0x20 && ch != '\t' && ch != '\n' && ch != '\r') {
            continue;
        }
        safe += ch;
    }
    return safe;
}

ComponentXml::Element* addTextChild(ComponentXml::Document& document, ComponentXml::Element* parent,
                                    const char* tag, const std::string& text) {
    ComponentXml::Element* child = document.NewElement(tag);
    child->SetText(xmlSafe(text).c_str());
    parent->InsertEndChild(child);
    return child;
}

} // namespace

const char* const ComponentXml::OBJECT = "Object";
const char* const ComponentXml::NAME = "Name";
const char* const ComponentXml::DESCRIPTION = "Description";
const char* const ComponentXml::VALUE = "Value";
const char* const ComponentXml::TYPE = "type";
const char* const ComponentXml::SUB_OBJECTS = "SubObjects";
const char* const ComponentXml::AUTO_PREFIX = "auto_";

std::unique_ptr<ComponentXml::Document> ComponentXml::loadDocument(const std::string& path) {
    BrackwenLog::debug(3, "Creating DOM tree from \"", path, "\"...");
    std::string text;
    const int error = VeltraPlatform::FileSystem::readFile(path, text);
    if (error != 0) {
        const std::string reason = "Unable to read the file (error " + std::to_string(error) + ")";
        BrackwenLog::log(LogSink::SEVERITY_FATAL, BrackwenMessage::COMPONENT_UNREADABLE, path,
                         reason);
        BrackwenLog::debug(1, "ComponentXml::loadDocument: \"", path, "\": ", reason);
        return nullptr;
    }
    std::unique_ptr<Document> document(new Document());
    if (document->Parse(text.c_str(), text.size()) != tinyxml2::XML_SUCCESS) {
        const std::string reason = document->ErrorStr();
        BrackwenLog::log(LogSink::SEVERITY_FATAL, BrackwenMessage::COMPONENT_UNREADABLE, path,
                         reason);
        BrackwenLog::debug(1, "ComponentXml::loadDocument: \"", path, "\": ", reason);
        return nullptr;
    }
    BrackwenLog::debug(3, "Finished parsing file.");
    return document;
}

ComponentXml::Element* ComponentXml::topObject(Document& document) {
    Element* top = document.FirstChildElement(OBJECT);
    if (top != nullptr) {
        return top;
    }
    Element* root = document.RootElement();
    return root == nullptr ? nullptr : root->FirstChildElement(OBJECT);
}

ComponentXml::Element* ComponentXml::findObject(Document& document, const std::string& path) {
    Element* top = topObject(document);
    if (top == nullptr) {
        return nullptr;
    }
    const std::size_t dot = path.find('.');
    if (getName(top) != path.substr(0, dot)) {
        return nullptr;
    }
    return findSubObject(top, dot == std::string::npos ? std::string() : path.substr(dot + 1));
}

ComponentXml::Element* ComponentXml::findSubObject(Element* object, const std::string& path) {
    std::size_t start = 0;
    while (object != nullptr && !path.empty() && start != std::string::npos) {
        const std::size_t dot = path.find('.', start);
        const std::string segment =
            path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        start = dot == std::string::npos ? dot : dot + 1;
        Element* children = childByValue(object, SUB_OBJECTS);
        object = nullptr;
        for (Element* child = children == nullptr ? nullptr : children->FirstChildElement(OBJECT);
             child != nullptr; child = child->NextSiblingElement(OBJECT)) {
            if (getName(child) == segment) {
                object = child;
                break;
            }
        }
    }
    return object;
}

ComponentXml::Element* ComponentXml::childByValue(Element* element, const std::string& tag) {
    return element == nullptr ? nullptr : element->FirstChildElement(tag.c_str());
}

std::string ComponentXml::getText(const Element* element) {
    const char* text = element == nullptr ? nullptr : element->GetText();
    if (text == nullptr) {
        return std::string();
    }
    std::string doubled(text);
    StringUtils::replaceAll(doubled, "\\", "\\\\");
    return doubled;
}

std::string ComponentXml::getName(Element* object) {
    return getText(childByValue(object, NAME));
}

void ComponentXml::getValue(Document& document, const std::string& path, std::string& text) {
    Element* object = findObject(document, path);
    if (object == nullptr) {
        BrackwenLog::log(LogSink::SEVERITY_ERROR, BrackwenMessage::VALUE_UNREADABLE, path, text,
                         "Not found");
        return;
    }
    Element* value = childByValue(object, VALUE);
    if (value == nullptr) {
        BrackwenLog::log(LogSink::SEVERITY_ERROR, BrackwenMessage::VALUE_UNREADABLE, path, text,
                         "Missing value object");
        return;
    }
    if (value->GetText() == nullptr) {
        value->SetText(xmlSafe(text).c_str());
        return;
    }
    // Copied into another Value as it stands: backslashes are not doubled here.
    text = value->GetText();
}

void ComponentXml::setObject(Document& document, const std::string& parentPath,
                             const std::string& name, const std::string& description,
                             const std::string& value, const std::string& valueType,
                             bool writeEmptyValue) {
    Element* parent = findObject(document, parentPath);
    if (parent == nullptr) {
        return;
    }
    Element* object = document.NewElement(OBJECT);
    addTextChild(document, object, NAME, name);
    addTextChild(document, object, DESCRIPTION, description);
    if (!value.empty() || writeEmptyValue) {
        addTextChild(document, object, VALUE, value)->SetAttribute(TYPE, valueType.c_str());
    }
    Element* children = childByValue(parent, SUB_OBJECTS);
    if (children == nullptr) {
        children = document.NewElement(SUB_OBJECTS);
        parent->InsertEndChild(children);
    }
    children->InsertEndChild(object);
}

void ComponentXml::findAutoObjects(Element* listObject) {
    Element* children = childByValue(listObject, SUB_OBJECTS);
    Element* child = children == nullptr ? nullptr : children->FirstChildElement(OBJECT);
    while (child != nullptr) {
        Element* next = child->NextSiblingElement(OBJECT);
        if (getName(child).compare(0, std::string(AUTO_PREFIX).size(), AUTO_PREFIX) == 0) {
            children->DeleteChild(child);
        }
        child = next;
    }
}

std::string ComponentXml::listObjectPath(const std::string& fileName) {
    if (StringUtils::matchWildcardNoCase("*tolvane*", fileName)) {
        return "tolvane.license-types";
    }
    if (StringUtils::matchWildcardNoCase("*penhal*", fileName)) {
        return "penhalcollector.sources";
    }
    if (StringUtils::matchWildcardNoCase("*skerrow*", fileName)) {
        return "skerrow.sources";
    }
    return std::string();
}

std::string ComponentXml::print(const Document& document) {
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    return std::string(printer.CStr());
}

} // namespace Veltra
