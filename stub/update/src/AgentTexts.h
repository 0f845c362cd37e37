// Text helpers the agent's schedule and procedures share (private to the
// update area).
#ifndef STUB_UPDATE_AGENTTEXTS_H
#define STUB_UPDATE_AGENTTEXTS_H

#include <string>

#include "util/text.h"

namespace au {

inline std::string TrueFalse(bool b) {
    return b ? "TRUE" : "FALSE";
}

// A question or notice whose text the package left empty would be a box with
// nothing to answer: it gets this sentence instead.
inline std::string OrBuiltIn(const std::string& text, const char* sentence) {
    return Trim(text).empty() ? std::string(sentence) : text;
}

// PROG_NAME replaced by name; a package that names no product still gives a
// readable sentence.
inline std::string WithProgramName(const std::string& text, const std::string& name) {
    return ReplaceAll(text, "PROG_NAME", Trim(name).empty() ? std::string("the product") : name);
}

} // namespace au

#endif
