// Message boxes as a capability: the code that asks or tells the user takes a
// Boxes, the program binds it to the dialogs, tests to recorders.
#ifndef STUB_UTIL_BOXES_H
#define STUB_UTIL_BOXES_H

#include <string>

// ownerMode says which window owns the box: 0 none, 1 the start-up window,
// 2 none but topmost (as the dialogs take it).
class Boxes {
public:
    virtual ~Boxes() = default;
    virtual void Error(int ownerMode, const std::string& text, const std::string& caption) = 0;
    virtual void Attention(int ownerMode, const std::string& text, const std::string& caption) = 0;
    // Yes and No; true for Yes.
    virtual bool Confirm(int ownerMode, const std::string& text, const std::string& caption) = 0;
    // OK and Cancel; true for OK.
    virtual bool Proceed(int ownerMode, const std::string& text, const std::string& caption) = 0;
    // The same boxes with the dialogs' own button texts and character set
    // instead of the product's, for the few messages that must not depend on
    // a language (a failed write while unpacking).
    virtual Boxes& Plain() = 0;
};

#endif
