// The boxes bound to the dialogs, in a look given by the code that binds
// them: the package's button texts and character set for a package run, the
// settings' for the update agent.
#ifndef STUB_PROGRAM_DIALOGBOXES_H
#define STUB_PROGRAM_DIALOGBOXES_H

#include <functional>
#include <string>

#include "util/boxes.h"

struct BoxLook {
    std::string buttonTexts; // a '|'-list; empty: the dialogs' own
    int charset = 0;
};

class DialogBoxes : public Boxes {
public:
    // look is asked at each box, so that settings changed meanwhile count;
    // none: the dialogs' own look.
    explicit DialogBoxes(std::function<BoxLook()> look = nullptr);

    void Error(int ownerMode, const std::string& text, const std::string& caption) override;
    void Attention(int ownerMode, const std::string& text, const std::string& caption) override;
    bool Confirm(int ownerMode, const std::string& text, const std::string& caption) override;
    bool Proceed(int ownerMode, const std::string& text, const std::string& caption) override;
    Boxes& Plain() override;

private:
    BoxLook Look() const;

    std::function<BoxLook()> m_look;
};

#endif
