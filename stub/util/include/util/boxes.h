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
    // True for Yes.
    virtual bool Confirm(int ownerMode, const std::string& text, const std::string& caption) = 0;
};

#endif
