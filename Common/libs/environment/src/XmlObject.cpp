/*
 * Saves objects to XML files and loads them back, using one table per class that maps lower-cased
 * names to invokers. Save builds a document whose root element is named by XmlTag. It hands that
 * root to ToXml, which writes each non-empty attribute and then each present child, recursing into
 * the children. Load opens a file and passes its root to FromXml, which looks up every attribute
 * and child element in the table, ignoring case. Dynamic children are built by the object builder
 * from the element name, while static children are reached through the owner's getter. Each entry
 * point catches all exceptions and turns them into a false result.
 */
#include "XmlObject.h"

#include "XmlObjBuilder.h"
#include "file_platform.h"
#include "zeb-tools-trace.h"

namespace Env {

namespace {

// Lookups use this to ignore case: "Name", "NAME" and "name" all become the key "name".
String lower(const String& text) {
    String key(text);
    key.ToLower();
    return key;
}

// A new name makes operator[] insert a null slot, and deleting null does nothing. An existing,
// different invoker is freed before it is replaced. Adding the same pointer again keeps it rather
// than deleting the invoker that stays stored.
template <typename Invoker>
void put(std::map<String, Invoker*>& map, const String& name, Invoker* invoker) {
    Invoker*& slot = map[lower(name)];
    if (slot != invoker)
        delete slot;
    slot = invoker;
}

// Uses map::find rather than operator[], so looking up an unknown name adds no null entry to the
// table.
template <typename Invoker>
Invoker* find(const std::map<String, Invoker*>& map, const String& name) {
    auto found = map.find(lower(name));
    return found == map.end() ? nullptr : found->second;
}

} // namespace

// ---- XmlObjectStructure

XmlObject::XmlObjectStructure::XmlObjectStructure() {
    // The creator is registered under "XmlObject" so that FromXml can build dynamic children from
    // an element name. Name is reachable as a text attribute through its string accessors.
    RegisterCreator("XmlObject", &XmlObject::Create);
    AddChild("Name", new XmlAttrInvoker<XmlObject>(&XmlObject::GetNameStr, &XmlObject::SetNameStr));
}

// The table owns every invoker in both maps, and they are freed only here.
XmlObject::XmlObjectStructure::~XmlObjectStructure() {
    for (auto& entry : m_attributes)
        delete entry.second;
    for (auto& entry : m_children)
        delete entry.second;
}

void XmlObject::XmlObjectStructure::AddChild(const String& name, XmlAttrInvokerBase* invoker) {
    put(m_attributes, name, invoker);
}

void XmlObject::XmlObjectStructure::AddChild(const String& name, XmlChildInvokerBase* invoker) {
    put(m_children, name, invoker);
}

XmlAttrInvokerBase* XmlObject::XmlObjectStructure::AttributeByName(const String& name) const {
    return find(m_attributes, name);
}

XmlChildInvokerBase* XmlObject::XmlObjectStructure::ChildByName(const String& name) const {
    return find(m_children, name);
}

// When GetInstance returns null, nothing is registered and dynamic children of this name cannot be
// built.
void XmlObject::XmlObjectStructure::RegisterCreator(const String& name, XmlObject* (*creator)()) {
    if (XmlObjBuilder* builder = XmlObjBuilder::GetInstance())
        builder->RegisterCreator(name, creator);
}

XmlObject::XmlObjectStructure XmlObject::m_gXmlStructure;

// ---- XmlObject

const XmlObject::XmlObjectStructure* XmlObject::GetXmlStructure() const {
    return &m_gXmlStructure;
}

const char* XmlObject::ClassName() const {
    return "XmlObject";
}

XmlObject::~XmlObject() = default;

// For example, "XmlObject" becomes the tag "xmlobject".
String XmlObject::XmlTag() const {
    return lower(ClassName());
}

XmlObject* XmlObject::Create() {
    return new XmlObject();
}

bool XmlObject::ToXml(XmlNode* node) const {
    try {
        const XmlObjectStructure* structure = GetXmlStructure();
        if (!structure || !node)
            return false;
        // Attributes are written in the maps' key order. An attribute whose getter returns empty
        // text is left out of the element entirely.
        for (const auto& entry : structure->GetAttributes()) {
            if (!entry.second)
                continue;
            String text = entry.second->InvokeGetter(this);
            if (!text.empty() && !node->AddAttr(entry.first, text))
                return false;
        }
        // A child getter that returns null writes nothing. Otherwise the child becomes an element
        // named by its own XmlTag, with its Value as text, and is filled recursively; a failure at
        // any depth makes the whole write return false.
        for (const auto& entry : structure->getChildren()) {
            const XmlChildInvokerBase* invoker = entry.second;
            if (!invoker)
                continue;
            const XmlObject* child = invoker->InvokeGetter(this);
            if (!child)
                continue;
            XmlNode* element = node->AddNode(child->XmlTag(), child->GetValue());
            if (!element || !child->ToXml(element))
                return false;
        }
        return true;
    } catch (...) {
        ZebTrace(TRACE_ERROR, ZEB_TRACE_TAG("Env::XmlObject", "ToXml"),
                 "XmlObject::ToXml error catched\n");
    }
    return false;
}

bool XmlObject::FromXml(const XmlNode* node) {
    try {
        const XmlObjectStructure* structure = GetXmlStructure();
        if (!structure || !node)
            return false;
        // Attributes with no table entry are ignored.
        for (XmlNode::ConstAttrIterator attr = node->BeginAttr(); attr != node->EndAttr(); ++attr) {
            if (XmlAttrInvokerBase* invoker = structure->AttributeByName(attr->Name()))
                invoker->InvokeSetter(this, attr->Value());
        }
        for (XmlNode::ConstNodeIterator element = node->BeginChild(); element != node->EndChild();
             ++element) {
            XmlChildInvokerBase* invoker = structure->ChildByName(element->Name());
            if (!invoker) {
                // A child written under its class's tag is known by its name.
                if (const XmlAttr* name = element->GetAttr("Name"))
                    invoker = structure->ChildByName(name->Value());
            }
            if (!invoker)
                continue;
            // A dynamic child is handed to its owner before FromXml fills it. If filling fails,
            // the owner already holds a partly filled child.
            if (invoker->Type() == XmlChildInvokerBase::CHILD_DYNAMIC) {
                XmlObjBuilder* builder = XmlObjBuilder::GetInstance();
                XmlObject* child = builder ? builder->Create(element->Name()) : nullptr;
                // An element nobody can build is skipped like an unknown one.
                if (!child)
                    continue;
                invoker->InvokeSetter(this, child);
                if (!child->FromXml(element.ptr()))
                    return false;
            } else {
                // A static child is filled in place. When its getter returns null, the element is
                // skipped.
                XmlObject* child = invoker->InvokeGetter(this);
                if (child && !child->FromXml(element.ptr()))
                    return false;
            }
        }
        // The element's text is applied last, after all attributes and children have been read.
        SetValue(node->Value());
        return true;
    } catch (...) {
        ZebTrace(TRACE_ERROR, ZEB_TRACE_TAG("Env::XmlObject", "FromXml"),
                 "XmlObject::FromXml error catched\n");
    }
    return false;
}

bool XmlObject::Save(const String& fileName) const {
    try {
        const char* tag = ZEB_TRACE_TAG("Env::XmlObject", "Save");
        if (fileName.empty()) {
            ZebTrace(TRACE_ERROR, tag, "xml file name is not defined\n");
            return false;
        }
        // Nothing is created when the name is empty, because that case returns before this step.
        XmlDocPtr doc(XmlDoc::Create());
        if (doc == nullptr) {
            ZebTrace(TRACE_ERROR, tag, "can't create xml document object\n");
            return false;
        }
        XmlNode* root = XmlNode::Create(XmlTag());
        if (!root) {
            ZebTrace(TRACE_ERROR, tag, "can't create xml node object");
            return false;
        }
        // Attached before anything else so that the document frees it on every path.
        doc->SetRootNode(root);
        // The root's text is set here because ToXml writes only the attributes and children of the
        // node it is given.
        root->SetValue(GetValue());
        if (!ToXml(root)) {
            ZebTrace(TRACE_ERROR, tag, "to xml function failed\n");
            return false;
        }
        // The result of the document's own Save is returned unchanged.
        return doc->Save(fileName);
    } catch (...) {
        ZebTrace(TRACE_ERROR, ZEB_TRACE_TAG("Env::XmlObject", "Save"),
                 "XmlObjectFile::Save error catched\n");
    }
    return false;
}

// Returns true only when the name is non-empty, may_replace allows replacing the file, and a
// temporary file can be created beside it. The probe file is closed and removed at once, so the
// check leaves nothing behind.
bool XmlObject::CanSave(const String& fileName) {
    try {
        if (fileName.empty() || !file_platform::may_replace(fileName))
            return false;
        std::string temp_name;
        std::FILE* probe = file_platform::create_temp_beside(fileName, temp_name);
        if (probe == nullptr)
            return false;
        std::fclose(probe);
        file_platform::remove_file(temp_name);
        return true;
    } catch (...) {
        return false;
    }
}

// The root element's name is not checked: any root is read into this object.
bool XmlObject::Load(const String& fileName) {
    try {
        const char* tag = ZEB_TRACE_TAG("Env::XmlObject", "Load");
        if (fileName.empty()) {
            ZebTrace(TRACE_ERROR, tag, "xml file name is not defined\n");
            return false;
        }
        XmlDocPtr doc(XmlDoc::Open(fileName));
        if (doc == nullptr) {
            ZebTrace(TRACE_ERROR, tag, "can't open xml document object\n");
            return false;
        }
        XmlNode* root = doc->GetRootNode();
        if (!root) {
            ZebTrace(TRACE_ERROR, tag, "can't get xml node object");
            return false;
        }
        bool result = FromXml(root);
        if (!result)
            ZebTrace(TRACE_ERROR, tag, "from xml function failed\n");
        return result;
    } catch (...) {
        ZebTrace(TRACE_ERROR, ZEB_TRACE_TAG("Env::XmlObject", "Load"),
                 "XmlObjectFile::Load error catched\n");
    }
    return false;
}

} // namespace Env
