/*
 * Shows each box through the dialog functions. The look is fetched afresh for every box, and the
 * int owner mode is widened to the unsigned integer the dialogs take.
 */
#include "DialogBoxes.h"

#include <cstdint>
#include <utility>

#include "dialogs/MsgBox.h"

DialogBoxes::DialogBoxes(std::function<BoxLook()> look) : m_look(std::move(look)) {}

BoxLook DialogBoxes::Look() const {
    // With no look function, the default BoxLook is used: empty button texts and charset 0.
    return m_look ? m_look() : BoxLook();
}

void DialogBoxes::Error(int ownerMode, const std::string& text, const std::string& caption) {
    const BoxLook look = Look();
    ErrorBox(static_cast<std::uintptr_t>(ownerMode), text, caption, look.buttonTexts, look.charset);
}

void DialogBoxes::Attention(int ownerMode, const std::string& text, const std::string& caption) {
    const BoxLook look = Look();
    AttentionBox(static_cast<std::uintptr_t>(ownerMode), text, caption, look.buttonTexts,
                 look.charset);
}

bool DialogBoxes::Confirm(int ownerMode, const std::string& text, const std::string& caption) {
    const BoxLook look = Look();
    return ConfirmYesNo(static_cast<std::uintptr_t>(ownerMode), text, caption, look.buttonTexts,
                        look.charset);
}

bool DialogBoxes::Proceed(int ownerMode, const std::string& text, const std::string& caption) {
    const BoxLook look = Look();
    return ConfirmOkCancel(static_cast<std::uintptr_t>(ownerMode), text, caption, look.buttonTexts,
                           look.charset);
}

Boxes& DialogBoxes::Plain() {
    // A function-local static with no look function. It is built once on first use and shared by
    // every DialogBoxes.
    static DialogBoxes plain;
    return plain;
}
